// Conventional-memory blocks, real-mode interrupts with and without a data block, and near pointers.
#include <cstdint>
#include <string>
#include <vector>

#include "card_fixture.h"

namespace {

// Checks the conventional-memory block table, real-mode interrupts with an optional data block,
// and the near-pointer switch on an emulated machine. Each test begins on a freshly started
// machine, and refusals by the host are queued with failNext ahead of the call that should meet
// them. Several tests judge the outcome by counting the entries of the global seginfo whose
// paragraphs field is nonzero, so a block left behind shows up as a count that is too high.
class DosMemoryTest : public CardTest {
 protected:
  void SetUp() override { start("vbe2"); }
  static int slotsInUse() {
    int n = 0;
    for (const SegInfo& s : seginfo) n += s.paragraphs != 0;
    return n;
  }
};

TEST_F(DosMemoryTest, TenBlocksAtMostRoundedUpToParagraphs) {
  EXPECT_EQ(Sys_AllocDosMemory(0), 0u);
  DosMemPtr one = Sys_AllocDosMemory(1);
  ASSERT_NE(one, 0u);
  EXPECT_EQ(one % 16, 0u);
  EXPECT_EQ(seginfo[0].paragraphs, 1);
  ASSERT_NE(Sys_AllocDosMemory(512), 0u);
  EXPECT_EQ(seginfo[1].paragraphs, 32);
  ASSERT_NE(Sys_AllocDosMemory(65535), 0u);
  // 65535 bytes round up to 65536, which is 4096 paragraphs of 16 bytes; in the same way 1 byte
  // takes a whole paragraph.
  EXPECT_EQ(seginfo[2].paragraphs, 4096);
  for (int i = 3; i < 10; ++i) ASSERT_NE(Sys_AllocDosMemory(16), 0u) << i;
  EXPECT_EQ(Sys_AllocDosMemory(16), 0u);  // the eleventh
  Sys_FreeDosMemory(one);
  EXPECT_EQ(slotsInUse(), 9);
  EXPECT_NE(Sys_AllocDosMemory(16), 0u);  // a freed slot is used again
}

TEST_F(DosMemoryTest, HostOutOfMemoryGivesZero) {
  machine->failNext(pc::Machine::Service::DosAlloc);
  EXPECT_EQ(Sys_AllocDosMemory(100), 0u);
  EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(DosMemoryTest, FreeingAnUnknownAddressChangesNothing) {
  DosMemPtr a = Sys_AllocDosMemory(100);
  ASSERT_NE(a, 0u);
  SegInfo before[kDosBlockSlots];
  std::memcpy(before, seginfo, sizeof seginfo);
  // The 100-byte block covers 7 paragraphs, or 112 bytes, so this address is well past it and
  // matches no slot. Zero, freed next, is what a failed allocation returns.
  Sys_FreeDosMemory(a + 0x1000);
  Sys_FreeDosMemory(0);
  EXPECT_EQ(std::memcmp(before, seginfo, sizeof seginfo), 0);
  Sys_FreeDosMemory(a);
  EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(DosMemoryTest, RealModeIntWithoutDataBlockAllocatesNothing) {
  // Size 0 goes with a real pointer and size 16 with a null one; either alone must be enough to do
  // without a block.
  int sizes[] = {0, 16};
  for (int size : sizes) {
    char data[16] = {};
    RealModeRegs regs{};
    regs.set_ax(0x0F00);
    machine->failNext(pc::Machine::Service::DosAlloc);  // would make a block allocation fail
    void* info = size ? nullptr : data;
    ASSERT_TRUE(Sys_RealModeInt(&regs, 0x10, info, size)) << size;
    EXPECT_EQ(regs.al(), 3);
    EXPECT_EQ(slotsInUse(), 0);
    EXPECT_EQ(Sys_AllocDosMemory(16), 0u);  // the injected failure was still pending
  }
}

TEST_F(DosMemoryTest, RealModeIntCopiesTheBlockBothWaysAndFreesIt) {
  // A real-mode service of our own at a free vector sees what ES:DI points to and answers through it.
  static std::vector<uint8_t> seen;
  seen.clear();
  machine->setRealModeService(0x61, [this](RealModeRegs& r) {
    // A real-mode address is the segment times 16 plus the offset.
    uint32_t at = uint32_t(r.es) * 16 + r.di();
    seen.resize(24);
    machine->memory().read(at, seen.data(), seen.size());
    machine->memory().write(at, "answer from real mode!!", 24);
    r.set_ax(0x1234);
  });
  char info[24] = "question to real mode";
  RealModeRegs regs{};
  ASSERT_TRUE(Sys_RealModeInt(&regs, 0x61, info, sizeof info));
  machine->setRealModeService(0x61, nullptr);
  // The text has 21 characters, so the explicit length of 24 is needed to keep the three trailing
  // zero bytes in the comparison.
  EXPECT_EQ(std::string(seen.begin(), seen.end()), std::string("question to real mode\0\0\0", 24))
      << "the caller's data must be in the block before the interrupt";
  EXPECT_STREQ(info, "answer from real mode!!") << "the block must be copied back afterwards";
  EXPECT_EQ(regs.ax(), 0x1234);
  EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(DosMemoryTest, FailuresOfTheBlockOrTheInterruptGiveFalseAndLeaveNoBlock) {
  char data[32] = {};
  RealModeRegs regs{};
  machine->failNext(pc::Machine::Service::DosAlloc);
  EXPECT_FALSE(Sys_RealModeInt(&regs, 0x10, data, sizeof data));
  // Here the block is already allocated when the interrupt fails, so the slot count below shows
  // that it is freed on this path too.
  machine->failNext(pc::Machine::Service::RealModeInt);
  EXPECT_FALSE(Sys_RealModeInt(&regs, 0x10, data, sizeof data));
  EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(DosMemoryTest, NearPointersAreAskedForOnceAndTurnedOffOnce) {
  Sys_EnableProtection();  // off while off: nothing
  EXPECT_EQ(nearPtrEnabled, 0);
  ASSERT_TRUE(Sys_DisableProtection());
  EXPECT_EQ(nearPtrEnabled, 1);
  // This refusal stays queued until the host is really asked, which happens only after protection
  // has been enabled again.
  machine->failNext(pc::Machine::Service::NearPointers);
  EXPECT_TRUE(Sys_DisableProtection());  // not asked again, so the pending refusal does not show
  EXPECT_EQ(Sys_LastError(), nullptr);
  Sys_EnableProtection();
  EXPECT_EQ(nearPtrEnabled, 0);
  EXPECT_FALSE(Sys_DisableProtection());  // now the host is asked and refuses
  EXPECT_STREQ(Sys_LastError(), "Sys_DisableProtection(): Can't get near pointers");
  EXPECT_EQ(nearPtrEnabled, 0);
}

}  // namespace
