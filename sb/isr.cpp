// isr.cpp: the Sound Blaster interrupt: acknowledge the card and the interrupt controllers, switch to
// the half that has just played, have the sound graph fill it, count the tick.
#include "sb/sb.h"
#include "sound/sound.h"

static void AcknowledgeCard() {
  if (OutputBits == 8) {
    port_in8(uint16_t(SBBaseAddress + 0xE));
    port_out8(uint16_t(SBBaseAddress + 0x4), 0x82);
  } else {
    port_out8(uint16_t(SBBaseAddress + 0x4), 0x82);
    port_in8(uint16_t(SBBaseAddress + 0x5));
    port_in8(uint16_t(SBBaseAddress + 0xF));
  }
  if (SBIRQ > 7) port_out8(0xA0, 0x20);
  port_out8(0x20, 0x20);
}

void AcknowlegdeSBISR() {
  AcknowledgeCard();
  cpu_enable_interrupts();
}

void SBDMAISR() {
  // The interrupted program may be in the middle of floating-point work, and the mixing below uses the
  // FPU too; nothing else preserves its state across the interrupt.
  FpuState saved;
  fpu_save(&saved);
  AcknowlegdeSBISR();
  SoundBufInUse = SoundBufInUse == 0 ? 1 : 0;
  FillSoundBuffer();
  TickNo = TickNo + 1;
  fpu_restore(&saved);
}
