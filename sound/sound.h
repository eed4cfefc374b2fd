// sound.h: placeholder interface of the sound graph until the sound path is in.
#pragma once

int InitSound();
void DoneSound();
