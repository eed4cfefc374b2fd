// dos-vid.cpp: placeholder display glue until the video path is in; presents nothing.
#include "demo/dos-vid.h"

void vidOpen() {}
void vidShow() {}
void vidClose() {}
