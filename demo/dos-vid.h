// dos-vid.h: the display glue that brings buffer to the screen through the video mode library.
//
// vidOpen picks 320x200 with 16 bits where the card has it, else 640x480 with 16 bits and every pixel
// doubled (the 640x400 picture between black bands of 40 rows); vidShow presents buffer; vidClose gives
// the screen back. Open and close act once: a second call does nothing.
#pragma once

#include "demo/pixel.h"
#include "dosvid/v_bitmap.h"

// The frame handed to the video mode library: buffer itself, or doubledBuffer when pixels are doubled.
extern Bitmap screen;
// The 640x480 doubled image (null until a doubled mode is opened; kept until the program ends).
extern pixel* doubledBuffer;
extern bool pixelDouble;
extern bool isOpen;

void vidOpen();
void vidShow();
void vidClose();
