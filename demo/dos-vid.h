// dos-vid.h: the display glue that brings buffer to the screen through the video mode library.
#pragma once

void vidOpen();
void vidShow();
void vidClose();
