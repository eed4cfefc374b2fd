// sound.cpp: placeholder sound start-up until the sound path is in; there is never a card.
#include "sound/sound.h"

int InitSound() { return 1; }
void DoneSound() {}
