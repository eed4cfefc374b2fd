// buffer.cpp: the frame buffer itself.
#include "demo/pixel.h"

pixel buffer[kScreenPixels];
