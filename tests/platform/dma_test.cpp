// The two 8237s and their page registers, programmed through ports as a driver does, and the transfers
// a device makes through them.
#include <cstring>

#include "tests/platform/fixture.h"

namespace {

using DmaTest = pc_test::MachineTest;

struct ChannelPorts {
  uint16_t page, address, count, mask, mode, clear;
};
constexpr ChannelPorts kPorts[8] = {
    {0x87, 0x00, 0x01, 0x0A, 0x0B, 0x0C}, {0x83, 0x02, 0x03, 0x0A, 0x0B, 0x0C}, {0x81, 0x04, 0x05, 0x0A, 0x0B, 0x0C},
    {0x82, 0x06, 0x07, 0x0A, 0x0B, 0x0C}, {0x8F, 0xC0, 0xC2, 0xD4, 0xD6, 0xD8}, {0x8B, 0xC4, 0xC6, 0xD4, 0xD6, 0xD8},
    {0x89, 0xC8, 0xCA, 0xD4, 0xD6, 0xD8}, {0x8A, 0xCC, 0xCE, 0xD4, 0xD6, 0xD8},
};

// The programming sequence of a sound driver: masked, flip-flop cleared, mode, count, page, address,
// unmasked. Addresses and counts of channels 4-7 are in words.
void program(int ch, uint32_t linear, uint16_t count, uint8_t modeBits) {
  const ChannelPorts& p = kPorts[ch];
  int c = ch % 4;
  uint8_t page = uint8_t(linear >> 16);
  uint16_t address = ch < 4 ? uint16_t(linear) : uint16_t((linear & 0xFFFF) / 2 + (page % 2) * 32768);
  port_out8(p.mask, uint8_t(c + 4));
  port_out8(p.clear, 0);
  port_out8(p.mode, uint8_t(modeBits + c));
  port_out8(p.count, uint8_t(count));
  port_out8(p.count, uint8_t(count >> 8));
  port_out8(p.page, page);
  port_out8(p.address, uint8_t(address));
  port_out8(p.address, uint8_t(address >> 8));
  port_out8(p.mask, uint8_t(c));
}

TEST_F(DmaTest, ChannelsAreProgrammedThroughTheFlipFlop) {
  struct Case {
    int channel;
    uint32_t linear;
    uint16_t count;
    uint16_t address;  // as the controller holds it
    uint32_t bytes;
  };
  const Case cases[] = {
      {1, 0x23000, 0x0FFF, 0x3000, 4096},
      {3, 0x9F000, 0x00FF, 0xF000, 256},
      {5, 0x23000, 0x0FFF, 0x1800, 8192},   // even page: word address of the offset
      {5, 0x3A000, 0x0FFF, 0xD000, 8192},   // odd page: its low bit is the address's top bit
      {7, 0x80000, 0x0001, 0x0000, 4},
  };
  for (const Case& k : cases) {
    program(k.channel, k.linear, k.count, 0x58);
    const pc::DmaChannelState& s = machine().dma().channel(k.channel);
    EXPECT_FALSE(s.masked) << k.channel;
    EXPECT_TRUE(s.autoInit()) << k.channel;
    EXPECT_EQ(s.mode & 3, k.channel % 4);
    EXPECT_EQ(s.baseCount, k.count) << k.channel;
    EXPECT_EQ(s.baseAddress, k.address) << k.channel;
    EXPECT_EQ(s.page, uint8_t(k.linear >> 16));
    EXPECT_EQ(s.linearBase(k.channel), k.linear) << k.channel;
    EXPECT_EQ(s.transferBytes(k.channel), k.bytes) << k.channel;
    // The current address reads back low byte first through the same flip-flop.
    port_out8(kPorts[k.channel].clear, 0);
    uint8_t low = port_in8(kPorts[k.channel].address);
    uint8_t high = port_in8(kPorts[k.channel].address);
    EXPECT_EQ(uint16_t(low | high << 8), k.address);
    EXPECT_EQ(port_in8(kPorts[k.channel].page), uint8_t(k.linear >> 16));
  }
}

TEST_F(DmaTest, FlipFlopTogglesOnEveryByteUntilCleared) {
  port_out8(0x0C, 0);
  port_out8(0x02, 0x34);
  EXPECT_TRUE(machine().dma().flipFlop(0));
  port_out8(0x0C, 0);  // a cleared flip-flop starts over at the low byte
  port_out8(0x02, 0x78);
  port_out8(0x02, 0x56);
  EXPECT_EQ(machine().dma().channel(1).baseAddress, 0x5678);
  EXPECT_FALSE(machine().dma().flipFlop(0));
  EXPECT_FALSE(machine().dma().flipFlop(1));  // the controllers have one each
}

TEST_F(DmaTest, MaskRegistersOfBothControllers) {
  port_out8(0x0E, 0);  // clear all masks of controller 0
  for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(machine().dma().channel(ch).masked);
  port_out8(0xDE, 0x0A);  // write all masks of controller 1: channels 5 and 7
  EXPECT_FALSE(machine().dma().channel(4).masked);
  EXPECT_TRUE(machine().dma().channel(5).masked);
  EXPECT_FALSE(machine().dma().channel(6).masked);
  EXPECT_TRUE(machine().dma().channel(7).masked);
  port_out8(0xD4, 0x01);  // single mask: channel 5 unmasked
  EXPECT_FALSE(machine().dma().channel(5).masked);
}

TEST_F(DmaTest, ByteChannelReadsWrapOnAutoInitialise) {
  uint8_t* ram = machine().memory().conventional();
  for (int i = 0; i < 8; ++i) ram[0x23000 + i] = uint8_t(0x10 + i);
  program(1, 0x23000, 7, 0x58);
  uint8_t out[16] = {};
  EXPECT_EQ(machine().dma().read(1, out, 5), 5u);
  EXPECT_EQ(machine().dma().read(1, out + 5, 5), 5u);
  const uint8_t expected[10] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x10, 0x11};
  EXPECT_EQ(0, std::memcmp(out, expected, 10));
  EXPECT_TRUE(machine().dma().channel(1).terminalCount);
  EXPECT_EQ(machine().dma().channel(1).currentCount, 5);
  EXPECT_EQ(port_in8(0x08) & 0x02, 0x02);  // terminal count in the status register...
  EXPECT_EQ(port_in8(0x08) & 0x02, 0x00);  // ...cleared by reading it
}

TEST_F(DmaTest, SingleTransferStopsAtTerminalCount) {
  program(2, 0x30000, 3, 0x48);
  uint8_t out[8];
  EXPECT_EQ(machine().dma().read(2, out, 8), 4u);
  EXPECT_TRUE(machine().dma().channel(2).masked);
  EXPECT_EQ(machine().dma().read(2, out, 8), 0u);
  program(2, 0x30000, 3, 0x48);  // programming it again starts a new transfer
  EXPECT_EQ(machine().dma().read(2, out, 2), 2u);
  port_out8(0x0A, 0x06);
  EXPECT_EQ(machine().dma().read(2, out, 2), 0u);  // masked
}

TEST_F(DmaTest, WordChannelMovesWordsFromItsPage) {
  uint8_t* ram = machine().memory().conventional();
  for (int i = 0; i < 8; ++i) ram[0x3A000 + i] = uint8_t(i);
  program(5, 0x3A000, 3, 0x58);  // four words
  uint8_t out[10] = {};
  EXPECT_EQ(machine().dma().read(5, out, 7), 6u);  // whole words only
  EXPECT_EQ(machine().dma().channel(5).currentCount, 0);
  EXPECT_EQ(machine().dma().channel(5).currentAddress, 0xD003);
  EXPECT_EQ(machine().dma().read(5, out + 6, 4), 4u);
  const uint8_t expected[10] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1};
  EXPECT_EQ(0, std::memcmp(out, expected, 10));
}

}  // namespace
