// pic.cpp: the two cascaded 8259 interrupt controllers: fixed priority, fully nested, the slave on
// master line 2. Vectors are fixed at IRQ + 8 and IRQ + 0x68; an initialisation sequence is accepted and
// its vector bases are ignored. Line 2 of the bus arrives at the slave's line 1 (IRQ 9), as on the AT,
// whose BIOS hands it on to the vector of line 2 (cpu.cpp).
#include "platform/machine.h"

namespace pc {

namespace {
constexpr int kCascadeLine = 2;
constexpr uint8_t kIcw1 = 0x10, kOcw3 = 0x08;
enum Ocw2 : uint8_t { kNonSpecificEoi = 1, kSpecificEoi = 3, kRotateNonSpecific = 5, kRotateSpecific = 7 };
}  // namespace

int Pic::highestBit(uint8_t bits) {
  for (int line = 0; line < 8; ++line)
    if (bits & (1 << line)) return line;
  return -1;
}

uint8_t Pic::liveRequests(int c) const {
  uint8_t irr = chips_[c].irr;
  if (c == 0 && deliverable(1) >= 0) irr |= 1 << kCascadeLine;
  return irr & uint8_t(~chips_[c].imr);
}

int Pic::deliverable(int c) const {
  int request = highestBit(liveRequests(c));
  if (request < 0) return -1;
  int served = highestBit(chips_[c].isr);
  // A line in service holds back itself and every line of lower priority.
  return (served < 0 || request < served) ? request : -1;
}

void Pic::raise(int irq) {
  if (irq == kCascadeLine) irq = 9;  // the AT routes line 2 of the bus to the slave's line 1
  if (irq < 0 || irq > 15) return;
  chips_[irq >> 3].irr |= uint8_t(1 << (irq & 7));
}

void Pic::lower(int irq) {
  if (irq == kCascadeLine) irq = 9;
  if (irq < 0 || irq > 15) return;
  chips_[irq >> 3].irr &= uint8_t(~(1 << (irq & 7)));
}

uint8_t Pic::mask(int chip) const { return chips_[chip & 1].imr; }
uint8_t Pic::inService(int chip) const { return chips_[chip & 1].isr; }

uint8_t Pic::requests(int chip) const {
  if ((chip & 1) == 0) return chips_[0].irr | (deliverable(1) >= 0 ? 1 << kCascadeLine : 0);
  return chips_[1].irr;
}

bool Pic::pending() const { return deliverable(0) >= 0; }

int Pic::acknowledge() {
  int line = deliverable(0);
  if (line < 0) return -1;
  chips_[0].isr |= uint8_t(1 << line);
  if (line != kCascadeLine) {
    chips_[0].irr &= uint8_t(~(1 << line));
    return line + 8;
  }
  int slaveLine = deliverable(1);
  chips_[1].irr &= uint8_t(~(1 << slaveLine));
  chips_[1].isr |= uint8_t(1 << slaveLine);
  return slaveLine + 0x70;
}

void Pic::command(int c, uint8_t value) {
  Chip& chip = chips_[c];
  if (value & kIcw1) {
    chip.initStep = 2;
    chip.expectIcw3 = !(value & 0x02);
    chip.expectIcw4 = value & 0x01;
    chip.imr = 0;
    chip.isr = 0;
    chip.readIsr = false;
    return;
  }
  if (value & kOcw3) {
    if (value & 0x02) chip.readIsr = value & 0x01;
    return;
  }
  switch (value >> 5) {
    case kNonSpecificEoi:
    case kRotateNonSpecific: {
      int line = highestBit(chip.isr);
      if (line >= 0) chip.isr &= uint8_t(~(1 << line));
      break;
    }
    case kSpecificEoi:
    case kRotateSpecific:
      chip.isr &= uint8_t(~(1 << (value & 7)));
      break;
    default:
      break;  // priority rotation commands without an end of interrupt: fixed priority stays
  }
}

void Pic::data(int c, uint8_t value) {
  Chip& chip = chips_[c];
  switch (chip.initStep) {
    case 2: chip.initStep = chip.expectIcw3 ? 3 : chip.expectIcw4 ? 4 : 0; break;
    case 3: chip.initStep = chip.expectIcw4 ? 4 : 0; break;
    case 4: chip.initStep = 0; break;
    default: chip.imr = value; break;
  }
}

uint8_t Pic::in8(uint16_t port) {
  int c = (port & 0x80) ? 1 : 0;
  if (port & 1) return chips_[c].imr;
  return chips_[c].readIsr ? chips_[c].isr : requests(c);
}

void Pic::out8(uint16_t port, uint8_t value) {
  int c = (port & 0x80) ? 1 : 0;
  if (port & 1) data(c, value);
  else command(c, value);
}

}  // namespace pc
