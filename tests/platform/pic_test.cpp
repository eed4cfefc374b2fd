// The two 8259s as the program sees them through ports 0x20/0x21 and 0xA0/0xA1.
#include "tests/platform/fixture.h"

namespace {

using PicTest = pc_test::MachineTest;

TEST_F(PicTest, StartsWithEveryLineMaskedButTheCascadeAndLineNine) {
  EXPECT_EQ(port_in8(0x21), 0xFB);
  EXPECT_EQ(port_in8(0xA1), 0xFD);
  machine().pic().raise(5);
  machine().pic().raise(10);
  EXPECT_FALSE(machine().pic().pending());
  EXPECT_EQ(machine().pic().requests(0), 0x20);  // requested, only held back by the mask
  EXPECT_EQ(machine().pic().requests(1), 0x04);
}

TEST_F(PicTest, BusLineTwoArrivesAtSlaveLineOne) {
  pc::Pic& pic = machine().pic();
  pic.raise(2);
  EXPECT_EQ(pic.requests(1), 0x02);
  ASSERT_TRUE(pic.pending());  // as the BIOS leaves the masks
  EXPECT_EQ(pic.acknowledge(), 0x71);
  EXPECT_EQ(pic.inService(0), 0x04);
  EXPECT_EQ(pic.inService(1), 0x02);
  pic.raise(2);
  pic.lower(2);
  EXPECT_EQ(pic.requests(1), 0x00);
}

TEST_F(PicTest, MaskHoldsARequestUntilUnmasked) {
  pc::Pic& pic = machine().pic();
  pic.raise(5);
  port_out8(0x21, 0xDB);
  EXPECT_EQ(pic.mask(0), 0xDB);
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 13);
  EXPECT_EQ(pic.inService(0), 0x20);
  EXPECT_EQ(pic.requests(0), 0x00);
  EXPECT_EQ(pic.acknowledge(), -1);
  pic.raise(3);
  pic.lower(3);  // taken back before it was acknowledged
  EXPECT_EQ(pic.requests(0), 0x00);
}

TEST_F(PicTest, InServiceHoldsBackEqualAndLowerPriorityUntilEndOfInterrupt) {
  pc::Pic& pic = machine().pic();
  port_out8(0x21, 0x00);
  pic.raise(5);
  pic.raise(3);
  EXPECT_EQ(pic.acknowledge(), 11);  // line 3 first: lower line, higher priority
  EXPECT_EQ(pic.acknowledge(), -1);  // 5 waits while 3 is in service
  pic.raise(1);
  EXPECT_EQ(pic.acknowledge(), 9);   // 1 nests inside 3
  EXPECT_EQ(pic.inService(0), 0x0A);
  port_out8(0x20, 0x20);             // non-specific: ends the highest-priority one, 1
  EXPECT_EQ(pic.inService(0), 0x08);
  EXPECT_EQ(pic.acknowledge(), -1);
  port_out8(0x20, 0x63);             // specific end of interrupt for line 3
  EXPECT_EQ(pic.inService(0), 0x00);
  EXPECT_EQ(pic.acknowledge(), 13);
  port_out8(0x20, 0x20);
  EXPECT_EQ(pic.inService(0), 0x00);
  EXPECT_FALSE(pic.pending());
}

TEST_F(PicTest, SlaveLinesCascadeThroughMasterLineTwo) {
  pc::Pic& pic = machine().pic();
  pic.raise(10);
  EXPECT_FALSE(pic.pending());                 // slave line masked
  port_out8(0xA1, 0xFB);
  port_out8(0x21, 0xFF);
  EXPECT_EQ(pic.requests(0) & 0x04, 0x04);     // the slave asks on line 2...
  EXPECT_FALSE(pic.pending());                 // ...which the master masks
  port_out8(0x21, 0xFB);
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x72);
  EXPECT_EQ(pic.inService(0), 0x04);
  EXPECT_EQ(pic.inService(1), 0x04);
  pic.raise(11);
  port_out8(0xA1, 0xF3);
  EXPECT_EQ(pic.acknowledge(), -1);            // the cascade line is in service at the master
  port_out8(0xA0, 0x20);
  port_out8(0x20, 0x20);
  EXPECT_EQ(pic.inService(0), 0x00);
  EXPECT_EQ(pic.inService(1), 0x00);
  EXPECT_EQ(pic.acknowledge(), 0x73);
}

TEST_F(PicTest, InitialisationIsAcceptedAndVectorsStayFixed) {
  pc::Pic& pic = machine().pic();
  port_out8(0x20, 0x11);  // ICW1: cascade, ICW4 follows
  port_out8(0x21, 0x50);  // ICW2: a vector base of its own, which the machine ignores
  port_out8(0x21, 0x04);  // ICW3
  port_out8(0x21, 0x01);  // ICW4
  EXPECT_EQ(pic.mask(0), 0x00);
  port_out8(0x21, 0x01);  // back to operation: this is the mask
  EXPECT_EQ(pic.mask(0), 0x01);
  pic.raise(0);
  EXPECT_FALSE(pic.pending());
  port_out8(0x21, 0x00);
  EXPECT_EQ(pic.acknowledge(), 8);
}

TEST_F(PicTest, ReadsTheRequestOrInServiceRegisterAsSelected) {
  port_out8(0x21, 0x00);
  machine().pic().raise(4);
  machine().pic().raise(6);
  EXPECT_EQ(port_in8(0x20), 0x50);  // the request register by default
  machine().pic().acknowledge();
  port_out8(0x20, 0x0B);
  EXPECT_EQ(port_in8(0x20), 0x10);
  port_out8(0x20, 0x0A);
  EXPECT_EQ(port_in8(0x20), 0x40);
}

}  // namespace
