// v_vesa.h: the VESA BIOS driver: discovers the direct-colour modes of the video BIOS and sets them,
// presenting frames through the linear frame buffer or bank by bank through the write window.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// Controller information, filled by VBE function 0x4F00 (512 bytes).
struct VesaInfo {
  char VESASig[4];           // "VBE2" on the way in, "VESA" on the way out
  uint8_t VESAVersion[2];    // minor, major
  uint32_t OEMStringPtr;     // real-mode pointer: offset low, segment high
  uint8_t capabilities[4];
  uint32_t videoModePtr;     // 16-bit mode numbers ended by 0xFFFF
  uint16_t totalMemory;      // in 64 KB units
  uint16_t OEMSoftwareRev;
  uint32_t OEMVendorNamePtr;
  uint32_t OEMProductNamePtr;
  uint32_t OEMProductRevPtr;
  uint8_t reserved[222];
  uint8_t OEMData[256];
};

// Mode information, filled by VBE function 0x4F01 (256 bytes).
struct VesaModeInfo {
  uint16_t modeAttributes;   // bit 0 supported, 3 colour, 4 graphics, 7 linear frame buffer
  uint8_t winAAttributes;    // bit 0 exists, 1 readable, 2 writable
  uint8_t winBAttributes;
  uint16_t winGranularity;   // KB
  uint16_t winSize;          // KB
  uint16_t winASegment;
  uint16_t winBSegment;
  uint32_t winFuncPtr;
  uint16_t bytesPerScanLine;
  uint16_t XResolution;
  uint16_t YResolution;
  uint8_t XCharSize;
  uint8_t YCharSize;
  uint8_t numberOfPlanes;
  uint8_t bitsPerPixel;
  uint8_t numberOfBanks;
  uint8_t memoryModel;
  uint8_t bankSize;
  uint8_t numberOfImagePages;
  uint8_t reserved0;
  uint8_t redMaskSize, redFieldPosition;
  uint8_t greenMaskSize, greenFieldPosition;
  uint8_t blueMaskSize, blueFieldPosition;
  uint8_t rsvdMaskSize, rsvdFieldPosition;
  uint8_t directColorModeInfo;
  uint32_t physBasePtr;
  uint32_t offScreenMemOffset;
  uint16_t offScreenMemSize;
  uint8_t reserved1[206];
};
#pragma pack(pop)
static_assert(sizeof(VesaInfo) == 512);
static_assert(sizeof(VesaModeInfo) == 256);

enum Vesa_WinNumEnum { winA = 0, winB = 1, none = -1 };

extern VesaInfo vesaInfo;
extern float vesaVersion;
extern char* Vesa_OEMString;
extern VesaModeInfo currModeInfo;
extern Vesa_WinNumEnum writeWin, readWin;
extern int linearBuffer_ds, bankedBuffer_ds;
extern int curbank;

// Registers every usable mode of the BIOS with Vid_AddMode.
void Vesa_Init();
// The setMode of every VESA mode: sets the library's current mode and installs its present function.
bool Vesa_SetMode();
// The two present functions: copy the installed frame to the screen.
void Vesa_CopyBufferToLinear();
void Vesa_CopyBufferToBanked();
// Queries one mode; true when the library can use it.
bool Vesa_GetModeInfo(int modeNo, VesaModeInfo* vesaModeInfo);
// Chooses writeWin and readWin for a mode; true when it has a write window.
bool Vesa_SetWindowNum(VesaModeInfo* mode);
void Vesa_SetWriteWindow(int bank);
// Frees the linear and the banked descriptor (and the linear mapping) when they exist.
void Vesa_ClearMode();
