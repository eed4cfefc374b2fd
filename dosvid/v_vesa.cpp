// v_vesa.cpp: the VESA BIOS driver: mode discovery through VBE 0x4F00/0x4F01, mode setting through
// 0x4F02, and the two present functions (linear frame buffer, or banks through the write window moved
// with 0x4F05).
#include "dosvid/v_vesa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dosvid/s_dpmi.h"
#include "dosvid/sys.h"
#include "dosvid/v_vid.h"
#include "platform/pc.h"

VesaInfo vesaInfo;
float vesaVersion = 0.0f;
char* Vesa_OEMString = nullptr;
VesaModeInfo currModeInfo;
Vesa_WinNumEnum writeWin = none, readWin = none;
int linearBuffer_ds = -1, bankedBuffer_ds = -1;
int curbank = -1;

namespace {

constexpr uint16_t kModeAttrSupported = 0x01;
constexpr uint16_t kModeAttrColour = 0x08;
constexpr uint16_t kModeAttrGraphics = 0x10;
constexpr uint16_t kModeAttrLinear = 0x80;
constexpr uint16_t kLinearRequest = 0x4000;
constexpr uint32_t kLowMemoryEnd = 0x110000;  // the end of what near pointers reach
constexpr size_t kMaxOemString = 255;
constexpr size_t kMaxModes = 1024;

// Linear address of the mapped frame buffer while a linear mode holds it, for unmapping.
uint32_t linearMapping = 0;
bool linearMapped = false;

// Where real-mode data of the controller query can be read: inside the block the query used (whose
// copy is vesaInfo, as the block itself is reused by the next query), or in low memory through near
// pointers.
struct RealModeSource {
  uint32_t blockBase;

  // The bytes from real-mode pointer p to the end of their region.
  const uint8_t* at(uint32_t p, size_t* available) const {
    uint32_t linear = (p >> 16) * 16 + (p & 0xFFFF);
    if (linear >= blockBase && linear < blockBase + sizeof(VesaInfo)) {
      *available = blockBase + sizeof(VesaInfo) - linear;
      return reinterpret_cast<const uint8_t*>(&vesaInfo) + (linear - blockBase);
    }
    if (linear >= kLowMemoryEnd) {
      *available = 0;
      return nullptr;
    }
    *available = kLowMemoryEnd - linear;
    return dpmi_near_base() + linear;
  }
};

char* copyOemString(const RealModeSource& source) {
  size_t available = 0;
  const uint8_t* s = source.at(vesaInfo.OEMStringPtr, &available);
  size_t n = 0;
  size_t limit = std::min(available, kMaxOemString);
  while (n < limit && s[n] != 0) ++n;
  char* copy = static_cast<char*>(Sys_Malloc(n + 1));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}

// The mode numbers, copied out before the first mode query reuses the query's memory.
std::vector<uint16_t> copyModeList(const RealModeSource& source) {
  std::vector<uint16_t> modes;
  size_t available = 0;
  const uint8_t* p = source.at(vesaInfo.videoModePtr, &available);
  for (size_t i = 0; i + 1 < available && modes.size() < kMaxModes; i += 2) {
    uint16_t number = uint16_t(p[i] | (p[i + 1] << 8));
    if (number == 0xFFFF) break;
    modes.push_back(number);
  }
  return modes;
}

void copyToBanked(uint32_t offset, const char* src, uint32_t n, uint32_t win) {
  while (n > 0) {
    uint32_t bank = offset / win;
    uint32_t inWindow = offset % win;
    uint32_t chunk = std::min(n, win - inWindow);
    Vesa_SetWriteWindow(int(bank));
    dpmi_copy_to_segment(bankedBuffer_ds, inWindow, src, chunk);
    src += chunk;
    offset += chunk;
    n -= chunk;
  }
}

// A frame whose rows are shorter than the mode's scan lines goes row by row at the scan-line pitch.
bool rowsNeedPitch() {
  return currModeInfo.bytesPerScanLine > vid_bitmap->bytesPerRow;
}

}  // namespace

void Vesa_Init() {
  std::memset(&vesaInfo, 0, sizeof vesaInfo);
  std::memcpy(vesaInfo.VESASig, "VBE2", 4);
  RealModeRegs regs{};
  regs.set_ax(0x4F00);
  if (!Sys_RealModeInt(&regs, 0x10, &vesaInfo, sizeof vesaInfo)) return;
  RealModeSource source{uint32_t(regs.es) * 16 + regs.di()};

  if (std::memcmp(vesaInfo.VESASig, "VESA", 4) != 0 || regs.ah() != 0) {
    Sys_Error("Vesa_Init(): No VESA detected.\n");
    return;
  }
  int minor = vesaInfo.VESAVersion[0];
  int major = vesaInfo.VESAVersion[1];
  vesaVersion = float(major) + float(minor) * 0.1f;
  std::printf("Vesa_Init(): VESA version %d.%d found.\n", major, minor);
  if (1.2 > vesaVersion) {
    Sys_Error("Vesa_Init(): VESA version must be 1.2 or greater\n");
    return;
  }
  if (!Sys_DisableProtection()) return;

  Sys_Free(Vesa_OEMString);
  Vesa_OEMString = copyOemString(source);
  std::printf("Video Card Found: %s\n", Vesa_OEMString ? Vesa_OEMString : "");
  std::vector<uint16_t> modes = copyModeList(source);

  for (uint16_t number : modes) {
    VesaModeInfo info;
    if (!Vesa_GetModeInfo(number, &info)) continue;
    char name[64];
    std::snprintf(name, sizeof name, "VESA %dx%d %d bpp", info.XResolution, info.YResolution,
                  info.bitsPerPixel);
    void* extra = Vid_SetExtraInfo(&info, sizeof info);
    if (!extra) continue;
    if (!Vid_AddMode(name, Vesa_SetMode, nullptr, nullptr, info.XResolution, info.YResolution,
                     info.bitsPerPixel, number, extra)) {
      Sys_Free(extra);
    }
  }
  Sys_EnableProtection();
}

bool Vesa_GetModeInfo(int modeNo, VesaModeInfo* vesaModeInfo) {
  std::memset(vesaModeInfo, 0, sizeof *vesaModeInfo);
  RealModeRegs regs{};
  regs.set_ax(0x4F01);
  regs.set_cx(uint16_t(modeNo));
  if (!Sys_RealModeInt(&regs, 0x10, vesaModeInfo, sizeof *vesaModeInfo)) return false;
  constexpr uint16_t required = kModeAttrSupported | kModeAttrColour | kModeAttrGraphics;
  return regs.ah() == 0 && (vesaModeInfo->modeAttributes & required) == required &&
         vesaModeInfo->numberOfPlanes == 1 && vesaModeInfo->bitsPerPixel > 8;
}

bool Vesa_SetWindowNum(VesaModeInfo* mode) {
  writeWin = (mode->winAAttributes & 5) ? winA : (mode->winBAttributes & 5) ? winB : none;
  readWin = (mode->winAAttributes & 3) ? winA : (mode->winBAttributes & 3) ? winB : none;
  return writeWin != none;
}

void Vesa_ClearMode() {
  if (linearBuffer_ds != -1) dpmi_free_descriptor(linearBuffer_ds);
  if (bankedBuffer_ds != -1) dpmi_free_descriptor(bankedBuffer_ds);
  linearBuffer_ds = -1;
  bankedBuffer_ds = -1;
  if (linearMapped) dpmi_unmap_physical(linearMapping);
  linearMapped = false;
}

// Maps the frame buffer and makes its descriptor; false when either cannot be had (what was made is
// released again). A missing descriptor clears the mode's linear bit so that it is banked from now on.
static bool setUpLinear(VesaModeInfo* info, bool* retryBanked) {
  uint32_t size = uint32_t(info->YResolution) * info->bytesPerScanLine;
  uint32_t linear = 0;
  if (!dpmi_map_physical(info->physBasePtr, size, &linear)) return false;
  dpmi_lock_linear(linear, size);
  linearBuffer_ds = dpmi_alloc_descriptor();
  if (linearBuffer_ds == -1) {
    dpmi_unmap_physical(linear);
    info->modeAttributes &= uint16_t(~kModeAttrLinear);
    *retryBanked = true;
    return false;
  }
  linearMapping = linear;
  linearMapped = true;
  if (!dpmi_set_segment_base(linearBuffer_ds, linear) ||
      !dpmi_set_segment_limit(linearBuffer_ds, size | 0xFFF)) {
    Vesa_ClearMode();
    return false;
  }
  return true;
}

static bool setUpBanked(VesaModeInfo* info) {
  if (!Vesa_SetWindowNum(info) || info->winSize == 0) return false;
  bankedBuffer_ds = dpmi_alloc_descriptor();
  if (bankedBuffer_ds == -1) return false;
  uint16_t segment = writeWin == winA ? info->winASegment : info->winBSegment;
  if (!dpmi_set_segment_base(bankedBuffer_ds, uint32_t(segment) * 16) ||
      !dpmi_set_segment_limit(bankedBuffer_ds, (uint32_t(info->winSize) * 1024) | 0xFFF)) {
    Vesa_ClearMode();
    return false;
  }
  return true;
}

bool Vesa_SetMode() {
  VesaModeInfo* info = vid_currMode ? static_cast<VesaModeInfo*>(vid_currMode->extraInfo) : nullptr;
  if (!info) {
    Sys_Error("Vesa_SetMode() : Invalid mode or mode not specified.");
    return false;
  }
  Vesa_ClearMode();  // what a mode set earlier held
  uint16_t request;
  if (vesaVersion >= 2.0f && (info->modeAttributes & kModeAttrLinear)) {
    bool retryBanked = false;
    if (!setUpLinear(info, &retryBanked)) return retryBanked ? Vesa_SetMode() : false;
    request = uint16_t(vid_currMode->modeNumber | kLinearRequest);
    Vid_SetShowBuff(Vesa_CopyBufferToLinear);
  } else {
    if (!setUpBanked(info)) return false;
    Vid_SetShowBuff(Vesa_CopyBufferToBanked);
    request = uint16_t(vid_currMode->modeNumber);
  }
  RealModeRegs regs{};
  regs.set_ax(0x4F02);
  regs.set_bx(request);
  if (!Sys_RealModeInt(&regs, 0x10, nullptr, 0) || regs.ah() != 0) return false;
  currModeInfo = *info;
  return true;
}

void Vesa_CopyBufferToLinear() {
  if (!vid_bitmap || !vid_buffer) return;
  if (!rowsNeedPitch()) {
    dpmi_copy_to_segment(linearBuffer_ds, 0, vid_buffer, size_t(vid_bitmap->bytesPerImage));
    return;
  }
  for (int row = 0; row < vid_bitmap->height; ++row) {
    dpmi_copy_to_segment(linearBuffer_ds, uint32_t(row) * currModeInfo.bytesPerScanLine,
                         vid_buffer + size_t(row) * size_t(vid_bitmap->bytesPerRow),
                         size_t(vid_bitmap->bytesPerRow));
  }
}

void Vesa_CopyBufferToBanked() {
  if (!vid_bitmap || !vid_buffer) return;
  uint32_t win = uint32_t(currModeInfo.winSize) * 1024;
  if (!rowsNeedPitch()) {
    copyToBanked(0, vid_buffer, uint32_t(vid_bitmap->bytesPerImage), win);
    return;
  }
  for (int row = 0; row < vid_bitmap->height; ++row) {
    copyToBanked(uint32_t(row) * currModeInfo.bytesPerScanLine,
                 vid_buffer + size_t(row) * size_t(vid_bitmap->bytesPerRow),
                 uint32_t(vid_bitmap->bytesPerRow), win);
  }
}

void Vesa_SetWriteWindow(int bank) {
  if (bank == curbank) return;
  curbank = bank;
  int granularity = currModeInfo.winGranularity ? currModeInfo.winGranularity : currModeInfo.winSize;
  RealModeRegs regs{};
  regs.set_ax(0x4F05);
  regs.set_bh(0);
  regs.set_bl(uint8_t(writeWin));
  regs.set_dx(uint16_t(bank * currModeInfo.winSize / granularity));
  Sys_RealModeInt(&regs, 0x10, nullptr, 0);
}
