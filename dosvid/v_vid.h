// v_vid.h: the list of video modes, the current mode, and the frame installed for presenting.
//
// Drivers register their modes with Vid_AddMode (newest first); the user picks one by size and depth
// or from a console menu, sets it with Vid_SetMode, installs its own frame with Vid_SetBuffer and
// presents it once per frame through Vid_ShowBuff. Vid_Shutdown forgets everything and gives back the
// BIOS mode found by Vid_Init.
#pragma once

#include "dosvid/v_bitmap.h"

struct VidMode_s {
  char name[21];            // at most 20 characters
  bool (*setMode)();        // sets the mode on the hardware; true on success
  void (*clearMode)();      // may be null; never called by the library
  void (*showBuff)();       // present function; may be null until setMode installs one
  int width, height;
  int bpp;
  int modeNumber;           // the driver's number of the mode
  void* extraInfo;          // driver data, owned by the entry
  VidMode_s* next;
};
typedef VidMode_s VidMode;

extern VidMode* vidList;
extern VidMode* vid_currMode;
extern void (*Vid_ShowBuff)();
extern Bitmap* vid_bitmap;
extern char* vid_buffer;
extern Bitmap* defaultBuffer;
extern int savedInitialVideoMode;

void Vid_Init();
// Registers a mode at the head of the list; false (and nothing kept, extraInfo not taken) when the
// entry cannot be allocated.
bool Vid_AddMode(const char* name, bool (*setMode)(), void (*clearMode)(), void (*showBuff)(),
                 int width, int height, int bpp, int modeNumber, void* extraInfo);
VidMode* Vid_SelectMode(int width, int height, int bpp);
VidMode* Vid_SelectMode();
bool Vid_SetMode(VidMode* mode);
void Vid_SetShowBuff(void (*newFunc)());
bool Vid_SetBuffer(Bitmap* newBuff);
void* Vid_SetExtraInfo(const void* info, int size);
void Vid_ClearMode();
void Vid_Shutdown();
