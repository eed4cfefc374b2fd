// dma.cpp: the two 8237 DMA controllers of the AT and their page registers. Controller 0 (ports
// 0x00-0x0F) serves byte channels 0-3; controller 1 (0xC0-0xDE, every other port) serves word channels
// 4-7, whose addresses and counts are in words and whose pages are 128 KiB.
#include <algorithm>

#include "platform/machine.h"

namespace pc {

namespace {
// Page register (low nibble of port 0x80-0x8F) of each channel.
constexpr uint8_t kPageIndex[8] = {0x7, 0x3, 0x1, 0x2, 0xF, 0xB, 0x9, 0xA};

// Register numbers once the port has been reduced to 0-15. Numbers 0-7 are absent because
// controllerOut and controllerIn handle those address and count registers by arithmetic before
// looking at these.
enum Reg : int {
  kStatusCommand = 8, kRequest = 9, kSingleMask = 10, kMode = 11, kClearFlipFlop = 12, kMasterClear = 13,
  kClearMasks = 14, kWriteMasks = 15,
};
constexpr uint8_t kModeDecrement = 0x20;

bool wide(int channel) { return channel >= 4; }

// On a word channel, address bit 15 lands on bit 16 of the result, so bit 0 of the page is dropped
// to make room for it. Channel 5 with page 0x03 and address 0x8000 gives 0x20000 | 0x10000 =
// 0x30000.
uint32_t linearOf(int channel, uint8_t page, uint16_t address) {
  if (wide(channel)) return (uint32_t(page & 0xFE) << 16) | (uint32_t(address) << 1);
  return (uint32_t(page) << 16) | address;
}
}  // namespace

uint32_t DmaChannelState::linearBase(int ch) const { return linearOf(ch, page, baseAddress); }

uint32_t DmaChannelState::transferBytes(int ch) const {
  // The count is widened before the addition, so 0xFFFF means 65536 units rather than wrapping to
  // 0: 64 KiB on a byte channel, 128 KiB on a word channel.
  return (uint32_t(baseCount) + 1) * (wide(ch) ? 2 : 1);
}

const DmaChannelState& Dma::channel(int ch) const { return channels_[ch & 7]; }

size_t Dma::read(int ch, uint8_t* dst, size_t n) {
  if (ch < 0 || ch > 7) return 0;
  DmaChannelState& c = channels_[ch];
  // Unmasking alone does not revive a finished channel: terminalCount stays set until an address,
  // count or mode write clears it.
  if (c.masked || (c.terminalCount && !c.autoInit())) return 0;
  const uint32_t unit = wide(ch) ? 2 : 1;
  const bool down = c.mode & kModeDecrement;
  // A word channel moves whole words, so n = 5 yields two units and four bytes; the odd byte of
  // dst is left untouched.
  size_t units = n / unit, moved = 0;
  while (units > 0) {
    uint32_t untilTerminal = uint32_t(c.currentCount) + 1;
    // One run: up to terminal count, and (counting up) up to where the 16-bit address counter wraps.
    uint32_t run = uint32_t(std::min<size_t>(units, untilTerminal));
    // Descending addresses cannot be fetched with one ascending copy, so this direction goes unit
    // by unit.
    if (down) run = 1;
    else run = std::min<uint32_t>(run, 0x10000u - c.currentAddress);
    memory_.read(linearOf(ch, c.page, c.currentAddress), dst + moved, run * unit);
    moved += run * unit;
    units -= run;
    c.currentAddress = uint16_t(down ? c.currentAddress - run : c.currentAddress + run);
    c.currentCount = uint16_t(c.currentCount - run);
    if (run == untilTerminal) {
      c.terminalCount = true;
      status_[ch >> 2] |= uint8_t(1 << (ch & 3));
      if (!c.autoInit()) {
        c.masked = true;  // the controller masks a channel that ends without auto-initialise
        break;
      }
      // Reloading keeps the loop going, so one call can pass through a short buffer several times.
      // terminalCount stays true, which the test at the top ignores for auto-initialise.
      c.currentAddress = c.baseAddress;
      c.currentCount = c.baseCount;
    }
  }
  return moved;
}

void Dma::controllerOut(int controller, int reg, uint8_t value) {
  DmaChannelState* group = channels_ + controller * 4;
  if (reg < 8) {
    DmaChannelState& c = group[reg >> 1];
    uint16_t& base = (reg & 1) ? c.baseCount : c.baseAddress;
    uint16_t& current = (reg & 1) ? c.currentCount : c.currentAddress;
    // The flip-flop picks the half: after a clear, writing 0x34 and then 0x12 to register 0 gives
    // 0x1234. Each byte also reloads the current value, and the address and count registers of a
    // controller's four channels share this one flip-flop.
    base = flipFlop_[controller] ? uint16_t((base & 0x00FF) | (value << 8)) : uint16_t((base & 0xFF00) | value);
    current = base;
    c.terminalCount = false;
    flipFlop_[controller] = !flipFlop_[controller];
    return;
  }
  switch (reg) {
    case kSingleMask: group[value & 3].masked = value & 0x04; break;
    case kMode:
      group[value & 3].mode = value;
      group[value & 3].terminalCount = false;
      break;
    case kClearFlipFlop: flipFlop_[controller] = false; break;
    case kMasterClear:
      flipFlop_[controller] = false;
      status_[controller] = 0;
      for (int i = 0; i < 4; ++i) group[i].masked = true;
      break;
    case kClearMasks:
      for (int i = 0; i < 4; ++i) group[i].masked = false;
      break;
    case kWriteMasks:
      for (int i = 0; i < 4; ++i) group[i].masked = value & (1 << i);
      break;
    default: break;  // command and request registers: nothing to emulate
  }
}

uint8_t Dma::controllerIn(int controller, int reg) {
  DmaChannelState* group = channels_ + controller * 4;
  if (reg < 8) {
    const DmaChannelState& c = group[reg >> 1];
    uint16_t current = (reg & 1) ? c.currentCount : c.currentAddress;
    uint8_t byte = flipFlop_[controller] ? uint8_t(current >> 8) : uint8_t(current);
    flipFlop_[controller] = !flipFlop_[controller];
    return byte;
  }
  if (reg == kStatusCommand) {
    uint8_t status = status_[controller];
    status_[controller] = 0;
    return status;
  }
  if (reg == kWriteMasks) {
    uint8_t masks = 0;
    for (int i = 0; i < 4; ++i) masks |= uint8_t(group[i].masked ? 1 << i : 0);
    return masks;
  }
  return 0xFF;
}

void Dma::out8(uint16_t port, uint8_t value) {
  if (port < 0x10) return controllerOut(0, port, value);
  // Registers sit two ports apart, so 0xD6 becomes 0x16 >> 1 = 11, the mode register.
  if (port >= 0xC0 && port < 0xE0) return controllerOut(1, (port - 0xC0) >> 1, value);
  if (port >= 0x80 && port < 0x90) {
    pages_[port & 0xF] = value;
    for (int ch = 0; ch < 8; ++ch)
      if (kPageIndex[ch] == (port & 0xF)) channels_[ch].page = value;
  }
}

uint8_t Dma::in8(uint16_t port) {
  if (port < 0x10) return controllerIn(0, port);
  if (port >= 0xC0 && port < 0xE0) return controllerIn(1, (port - 0xC0) >> 1);
  if (port >= 0x80 && port < 0x90) return pages_[port & 0xF];
  return 0xFF;
}

}  // namespace pc
