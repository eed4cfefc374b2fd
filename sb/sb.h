// sb.h: the Sound Blaster driver. InitSB reads BLASTER, resets and programs the card, the DMA controller
// and the interrupt controllers and starts auto-initialised playback of a two-half DMA buffer whose
// end-of-half interrupt (SBDMAISR) has the sound graph refill the half that has just played. DoneSB
// stops the card and gives everything back.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// Driver state.
extern uint16_t SBBaseAddress;
extern int16_t SBDMA;
extern int16_t SBIRQ;
extern uint16_t SBVersion;  // major in the high byte, minor in the low byte
extern int SBCardType;      // 0x400 on the 16-bit path, 0x300 on the 8-bit path
extern uint8_t OldIRQMask0, OldIRQMask1;
extern int SBIntNo;
extern int SoundBufferSelector;
extern PmVector OldIRQHandler;
extern PmVector IRQHandler;

// Ports of the two 8237 controllers, by channel.
extern const uint8_t DMAPage[8];
extern const uint8_t DMAAddress[8];
extern const uint8_t DMALength[8];
extern const uint8_t DMAMask[8];
extern const uint8_t DMAMode[8];
extern const uint8_t DMAClearBytePtr[8];

// What a BLASTER string names. `letter` of a failed parse is the field that is missing or invalid.
struct SBSettings {
  uint16_t base = 0;
  int irq = -1;
  int dma8 = -1;
  int dma16 = -1;  // -1 when there is no H field (the 8-bit path)
  char badField = 0;
};
// Reads the A, I, D and H fields (first occurrence of each letter, case-sensitive). Returns false, with
// badField set, when A, I or D is missing or names something a Sound Blaster cannot be set to, or when
// H is present but invalid. Never reads past the terminating zero.
bool SBParseBlaster(const char* text, SBSettings* out);

// 0 when playback runs, non-zero on failure (with one line on standard output naming it, and nothing
// left taken). Exits through Quit when BLASTER is not set.
int InitSB();
void DoneSB();

void DSPWrite(uint8_t Value);
uint8_t DSPRead();
void DSPMixerWrite(uint8_t Command, uint8_t Value);
// 1 when the DSP answers a reset with 0xAA.
int DSPReset();
// Places a DMA buffer of Size bytes in conventional memory that does not cross a 64 KB page, stores its
// address in SoundBuffer[No] and locks it; 1 on success, 0 when the memory cannot be had, -1 when it
// cannot be locked (it is freed again).
int AllocSoundBuffer(int No, int Size);
void FreeSoundBuffer();
// Where a buffer of `size` bytes goes inside a block that starts at linear address `start`: at `start`,
// or at the next 64 KB boundary when it would cross one.
uint32_t SBPlaceBuffer(uint32_t start, uint32_t size);

// The interrupt handler and its acknowledge steps alone.
void SBDMAISR();
void AcknowlegdeSBISR();
