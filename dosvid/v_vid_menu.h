// v_vid_menu.h: the console mode menu on streams of the caller's choosing (Vid_SelectMode() uses the
// console's standard input and output).
#pragma once

#include <cstdio>

#include "dosvid/v_vid.h"

VidMode* Vid_SelectModeFrom(FILE* in, FILE* out);
