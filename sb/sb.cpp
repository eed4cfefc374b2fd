// sb.cpp: Sound Blaster set-up and shut-down: BLASTER, the DSP and mixer, the DMA buffer, the 8237 and
// 8259 programming, and the interrupt vector.
#include "sb/sb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/sound.h"

uint16_t SBBaseAddress = 0;
int16_t SBDMA = 0;
int16_t SBIRQ = 0;
uint16_t SBVersion = 0;
int SBCardType = 0;
uint8_t OldIRQMask0 = 0, OldIRQMask1 = 0;
int SBIntNo = 0;
int SoundBufferSelector = -1;
PmVector OldIRQHandler;
PmVector IRQHandler;

const uint8_t DMAPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
const uint8_t DMAAddress[8] = {0x00, 0x02, 0x04, 0x06, 0xC0, 0xC4, 0xC8, 0xCC};
const uint8_t DMALength[8] = {0x01, 0x03, 0x05, 0x07, 0xC2, 0xC6, 0xCA, 0xCE};
const uint8_t DMAMask[8] = {0x0A, 0x0A, 0x0A, 0x0A, 0xD4, 0xD4, 0xD4, 0xD4};
const uint8_t DMAMode[8] = {0x0B, 0x0B, 0x0B, 0x0B, 0xD6, 0xD6, 0xD6, 0xD6};
const uint8_t DMAClearBytePtr[8] = {0x0C, 0x0C, 0x0C, 0x0C, 0xD8, 0xD8, 0xD8, 0xD8};

namespace {

// Card ports, relative to the base port.
enum SBPort : uint16_t {
  MixerIndex = 0x4,
  MixerData = 0x5,
  DSPResetPort = 0x6,
  DSPReadData = 0xA,
  DSPWriteData = 0xC,  // bit 7 set while busy
  DSPReadStatus = 0xE,  // bit 7 set when data is ready; reading acknowledges an 8-bit interrupt
  DSPAck16 = 0xF,
};

uint16_t Port(SBPort offset) { return uint16_t(SBBaseAddress + offset); }

// The decimal number right after text[at]; false when no digit follows. Stops after a few digits so a
// long run of them cannot overflow.
bool NumberAfter(const char* at, int* value) {
  const char* p = at + 1;
  if (*p < '0' || *p > '9') return false;
  int v = 0;
  for (int digits = 0; *p >= '0' && *p <= '9'; p++, digits++) {
    if (digits >= 4) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool SBParseBlaster(const char* text, SBSettings* out) {
  *out = SBSettings{};
  // A: only the character two places after the letter is read, as a decimal digit (0x200 to 0x290).
  const char* a = std::strchr(text, 'A');
  if (!a || a[1] == '\0' || a[2] < '0' || a[2] > '9') {
    out->badField = 'A';
    return false;
  }
  out->base = uint16_t(0x200 + 16 * (a[2] - '0'));

  // I: a line of either controller that a card can use (0 and 1 are the timer's and the keyboard's).
  const char* i = std::strchr(text, 'I');
  if (!i || !NumberAfter(i, &out->irq) || out->irq < 2 || out->irq > 15) {
    out->badField = 'I';
    return false;
  }
  // D: an 8-bit channel, on the first controller.
  const char* d = std::strchr(text, 'D');
  if (!d || !NumberAfter(d, &out->dma8) || out->dma8 > 3) {
    out->badField = 'D';
    return false;
  }
  // H: a 16-bit channel, on the second controller (4 is its cascade).
  if (const char* h = std::strchr(text, 'H')) {
    if (!NumberAfter(h, &out->dma16) || out->dma16 < 5 || out->dma16 > 7) {
      out->badField = 'H';
      return false;
    }
  }
  return true;
}

void DSPWrite(uint8_t Value) {
  while (port_in8(Port(DSPWriteData)) & 0x80) {
  }
  port_out8(Port(DSPWriteData), Value);
}

uint8_t DSPRead() {
  while (!(port_in8(Port(DSPReadStatus)) & 0x80)) {
  }
  return port_in8(Port(DSPReadData));
}

void DSPMixerWrite(uint8_t Command, uint8_t Value) {
  port_out8(Port(MixerIndex), Command);
  port_out8(Port(MixerData), Value);
}

int DSPReset() {
  port_out8(Port(DSPResetPort), 1);
  delay_ms(100);
  port_out8(Port(DSPResetPort), 0);
  delay_ms(100);
  for (int poll = 0; poll < 65536; poll++) {
    if (port_in8(Port(DSPReadStatus)) & 0x80) return port_in8(Port(DSPReadData)) == 0xAA ? 1 : 0;
  }
  return 0;
}

uint32_t SBPlaceBuffer(uint32_t start, uint32_t size) {
  if (start / 65536 != (start + size) / 65536) return (start / 65536 + 1) * 65536;
  return start;
}

int AllocSoundBuffer(int No, int Size) {
  uint16_t segment = 0;
  // Twice the size is asked for, so that a buffer moved up to the next 64 KB boundary still fits.
  if (!dpmi_dos_alloc(uint16_t(Size / 8), &segment, &SoundBufferSelector)) return 0;
  uint32_t start = uint32_t(segment) * 16;
  SoundBuffer[No] = SBPlaceBuffer(start, uint32_t(Size));
  if (!dpmi_lock_linear(SoundBuffer[No], uint32_t(Size))) {
    FreeSoundBuffer();
    return -1;
  }
  return 1;
}

void FreeSoundBuffer() {
  dpmi_dos_free(SoundBufferSelector);
  SoundBufferSelector = -1;
}

static void MaskDMA() { port_out8(DMAMask[SBDMA], uint8_t(SBDMA % 4 + 4)); }

// Programs channel SBDMA for auto-initialised single transfers, memory to card, of 4096 units over the
// whole buffer.
static void ProgramDMA() {
  int ch = SBDMA;
  uint8_t c = uint8_t(ch % 4);
  uint32_t address = SoundBuffer[0];
  uint32_t page = address / 65536;
  MaskDMA();
  port_out8(DMAClearBytePtr[ch], 0);
  port_out8(DMAMode[ch], uint8_t(0x58 + c));
  port_out8(DMALength[ch], 0xFF);
  port_out8(DMALength[ch], 0x0F);
  port_out8(DMAPage[ch], uint8_t(page));
  uint32_t start = OutputBits == 8 ? address % 65536 : (address % 65536) / 2 + (page % 2) * 32768;
  port_out8(DMAAddress[ch], uint8_t(start & 0xFF));
  port_out8(DMAAddress[ch], uint8_t((start >> 8) & 0xFF));
  port_out8(DMAMask[ch], c);
}

static void UnmaskIRQ() {
  OldIRQMask0 = port_in8(0x21);
  OldIRQMask1 = port_in8(0xA1);
  if (SBIRQ > 7) {
    port_out8(0x21, uint8_t(OldIRQMask0 & ~0x04));
    port_out8(0xA1, uint8_t(OldIRQMask1 & ~(1 << (SBIRQ - 8))));
    SBIntNo = SBIRQ + 0x68;
  } else {
    port_out8(0x21, uint8_t(OldIRQMask0 & ~(1 << SBIRQ)));
    SBIntNo = SBIRQ + 8;
  }
}

static void RestoreIRQMasks() {
  port_out8(0x21, OldIRQMask0);
  port_out8(0xA1, OldIRQMask1);
}

static void StartPlayback() {
  if (OutputBits == 8) {
    DSPWrite(0x40);  // time constant
    DSPWrite(uint8_t(256 - 1000000 / (2 * OutputFrequency)));
    DSPWrite(0xD1);  // speaker on
    DSPWrite(0x48);  // block size: 2048 bytes, one half
    DSPWrite(0xFF);
    DSPWrite(0x07);
    DSPWrite(0x90);  // high-speed auto-initialised 8-bit output
  } else {
    DSPWrite(0xD1);  // speaker on
    DSPWrite(0x41);  // output rate, high byte first
    DSPWrite(uint8_t(OutputFrequency >> 8));
    DSPWrite(uint8_t(OutputFrequency & 0xFF));
    DSPWrite(0xB6);  // 16-bit auto-initialised output, FIFO on
    DSPWrite(0x30);  // stereo, signed
    DSPWrite(0xFF);  // 2048 samples, one half
    DSPWrite(0x07);
  }
}

int InitSB() {
  const char* blaster = std::getenv("BLASTER");
  if (!blaster) Quit(1, "Install sound software, silly. (BLASTER environment string not set)\n");

  SBSettings settings;
  if (!SBParseBlaster(blaster, &settings)) {
    std::printf("InitSB()  Missing or invalid %c field in the BLASTER environment string.\n",
                settings.badField);
    return 1;
  }
  SBBaseAddress = settings.base;
  SBIRQ = int16_t(settings.irq);
  SBDMA = int16_t(settings.dma8);
  if (settings.dma16 >= 0) {
    SBCardType = 0x400;
    SBDMA = int16_t(settings.dma16);
    OutputFrequency = 44100;
    OutputBits = 16;
  } else {
    SBCardType = 0x300;
    OutputFrequency = 21739;
    OutputBits = 8;
  }

  if (!DSPReset()) {
    std::printf("InitSB()  Invalid address in environment string.\n  Please consult your Sound Blaster manual.\n");
    return 1;
  }
  port_in8(Port(DSPReadStatus));
  port_out8(0x20, 0x20);
  DSPReset();
  DSPReset();

  DSPWrite(0xE1);
  uint8_t major = DSPRead();
  uint8_t minor = DSPRead();
  SBVersion = uint16_t(major * 256 + minor);

  cpu_disable_interrupts();
  int size = OutputBits == 16 ? 8192 : 4096;
  int placed = AllocSoundBuffer(0, size);
  if (placed <= 0) {
    std::printf("InitSB()  Error %s sound buffer\n", placed == 0 ? "allocating" : "locking");
    cpu_enable_interrupts();
    return 1;
  }
  SoundBuffer[1] = SoundBuffer[0] + uint32_t(size / 2);
  SoundBufInUse = 1;

  static uint8_t silence[8192];
  std::memset(silence, OutputBits == 16 ? 0x00 : 0x80, sizeof silence);
  dos_mem_put(silence, size_t(size), SoundBuffer[0]);

  ProgramDMA();
  UnmaskIRQ();

  // A vector that cannot be had or set gives back what was taken above, last first.
  const char* failed = nullptr;
  if (!dpmi_get_pm_vector(SBIntNo, &OldIRQHandler)) {
    failed = "getting the interrupt vector";
  } else if (!dpmi_wrap_handler(SBDMAISR, &IRQHandler)) {
    failed = "wrapping the interrupt handler";
  } else if (!dpmi_set_pm_vector(SBIntNo, &IRQHandler)) {
    dpmi_free_wrapper(&IRQHandler);
    failed = "setting the interrupt vector";
  }
  if (failed) {
    RestoreIRQMasks();
    MaskDMA();
    FreeSoundBuffer();
    std::printf("InitSB()  Error %s\n", failed);
    cpu_enable_interrupts();
    return 1;
  }

  DSPMixerWrite(0x0E, 0x02);  // stereo output
  StartPlayback();
  cpu_enable_interrupts();
  return 0;
}

void DoneSB() {
  cpu_disable_interrupts();
  if (OutputBits == 16) DSPWrite(0xD9);  // exit auto-initialised 16-bit output
  DSPReset();
  RestoreIRQMasks();
  dpmi_set_pm_vector(SBIntNo, &OldIRQHandler);
  dpmi_free_wrapper(&IRQHandler);
  cpu_enable_interrupts();
  FreeSoundBuffer();
}
