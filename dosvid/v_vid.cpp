// v_vid.cpp: the mode list, mode selection (by size or from a console menu), the current mode and the
// installed frame.
#include "dosvid/v_vid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosvid/s_dpmi.h"
#include "dosvid/sys.h"
#include "dosvid/v_vesa.h"
#include "dosvid/v_vid_menu.h"

VidMode* vidList = nullptr;
VidMode* vid_currMode = nullptr;
void (*Vid_ShowBuff)() = nullptr;
Bitmap* vid_bitmap = nullptr;
char* vid_buffer = nullptr;
Bitmap* defaultBuffer = nullptr;
int savedInitialVideoMode = 3;

void Vid_Init() {
  Sys_ClearError();
  RealModeRegs regs{};
  regs.set_ax(0x0F00);
  if (Sys_RealModeInt(&regs, 0x10, nullptr, 0)) savedInitialVideoMode = regs.al();
  Vesa_Init();
}

bool Vid_AddMode(const char* name, bool (*setMode)(), void (*clearMode)(), void (*showBuff)(),
                 int width, int height, int bpp, int modeNumber, void* extraInfo) {
  VidMode* mode = static_cast<VidMode*>(Sys_Malloc(sizeof(VidMode)));
  if (!mode) return false;
  std::strncpy(mode->name, name, 20);
  mode->name[20] = '\0';
  mode->setMode = setMode;
  mode->clearMode = clearMode;
  mode->showBuff = showBuff;
  mode->width = width;
  mode->height = height;
  mode->bpp = bpp;
  mode->modeNumber = modeNumber;
  mode->extraInfo = extraInfo;
  mode->next = vidList;
  vidList = mode;
  return true;
}

VidMode* Vid_SelectMode(int width, int height, int bpp) {
  for (VidMode* m = vidList; m; m = m->next) {
    if (m->width == width && m->height == height && m->bpp == bpp) return m;
  }
  return nullptr;
}

// Reads one answer line; true with the number when the line holds a decimal number and nothing else.
static bool readNumber(FILE* in, long* number, bool* atEnd) {
  char line[64];
  if (!std::fgets(line, sizeof line, in)) {
    *atEnd = true;
    return false;
  }
  bool wholeLine = std::strchr(line, '\n') != nullptr;
  if (!wholeLine) {  // an overlong answer is discarded to its end
    int c;
    while ((c = std::fgetc(in)) != '\n' && c != EOF) {
    }
    return false;
  }
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(line, &end, 10);
  if (end == line || errno != 0) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return false;
  *number = value;
  return true;
}

VidMode* Vid_SelectModeFrom(FILE* in, FILE* out) {
  int count = 0;
  for (VidMode* m = vidList; m; m = m->next) {
    std::fprintf(out, "%d : %s\n", count, m->name);
    ++count;
    if (count % 20 == 0) {
      std::fflush(out);
      std::fgetc(in);  // one key press before the next page
    }
  }
  if (count == 0) return nullptr;
  long choice = -1;
  for (;;) {
    std::fprintf(out, "Select Mode (0-%d):", count - 1);
    std::fflush(out);
    bool atEnd = false;
    if (readNumber(in, &choice, &atEnd) && choice >= 0 && choice < count) break;
    if (atEnd) return nullptr;  // no more input: nothing is chosen
  }
  VidMode* m = vidList;
  for (long i = 0; i < choice; ++i) m = m->next;
  return m;
}

VidMode* Vid_SelectMode() { return Vid_SelectModeFrom(stdin, stdout); }

bool Vid_SetMode(VidMode* mode) {
  if (!mode) return false;
  vid_currMode = mode;
  Vid_ShowBuff = mode->showBuff;
  // The installed frame was made for the mode set earlier: it goes whether or not this set succeeds,
  // so that no present copies it into memory of another size.
  Vid_SetBuffer(nullptr);
  if (!mode->setMode()) return false;
  if (defaultBuffer) DestroyBitmap(defaultBuffer);
  defaultBuffer = CreateBitmap(mode->width, mode->height);
  if (!defaultBuffer) return false;
  Vid_SetBuffer(defaultBuffer);
  return true;
}

void Vid_SetShowBuff(void (*newFunc)()) {
  vid_currMode->showBuff = newFunc;
  Vid_ShowBuff = newFunc;
}

bool Vid_SetBuffer(Bitmap* newBuff) {
  if (!newBuff) {
    vid_bitmap = nullptr;
    vid_buffer = nullptr;
    return true;
  }
  if (!vid_currMode || newBuff->width != vid_currMode->width ||
      newBuff->height != vid_currMode->height) {
    return false;
  }
  vid_bitmap = newBuff;
  vid_buffer = newBuff->data;
  return true;
}

void* Vid_SetExtraInfo(const void* info, int size) {
  void* copy = Sys_Malloc(size_t(size));
  if (!copy) {
    Sys_Error("Vid_SetExtraInfo(): Out of memory");
    return nullptr;
  }
  std::memcpy(copy, info, size_t(size));
  return copy;
}

void Vid_ClearMode() {
  vid_currMode = nullptr;
  Vid_SetBuffer(nullptr);
  if (defaultBuffer) {
    DestroyBitmap(defaultBuffer);
    defaultBuffer = nullptr;
  }
}

void Vid_Shutdown() {
  vid_currMode = nullptr;
  Vid_ShowBuff = nullptr;
  Vid_SetBuffer(nullptr);
  if (defaultBuffer) {
    DestroyBitmap(defaultBuffer);
    defaultBuffer = nullptr;
  }
  while (vidList) {
    VidMode* next = vidList->next;
    if (vidList->extraInfo) Sys_Free(vidList->extraInfo);
    Sys_Free(vidList);
    vidList = next;
  }
  Vesa_ClearMode();
  RealModeRegs regs{};
  regs.set_ax(uint16_t(savedInitialVideoMode & 0xFF));  // AH 0: set video mode AL
  Sys_RealModeInt(&regs, 0x10, nullptr, 0);
}
