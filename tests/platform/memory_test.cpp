// Address spaces and DPMI host services: windows, physical mappings, the DOS allocator, descriptors
// and their bounds-checked copies, near pointers, real-mode interrupts and fault injection.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/platform/fixture.h"

namespace {

using pc_test::MachineTest;

// A device window that records where its bytes land (and says so on the error stream, so that a death
// test can tell that nothing was written before the fault).
class RecordingWindow : public pc::MemoryWindow {
 public:
  // The bytes start at zero, so a test can tell a byte that landed from one never written. The
  // size should equal the length the window is attached or offered with, since offsets index this
  // buffer directly.
  explicit RecordingWindow(size_t size) : bytes(size, 0) {}
  void write(uint32_t offset, const uint8_t* src, size_t n) override {
    // Printed before the copy. The death tests whose pattern starts with ^ match from the first
    // character of the child's error output, so a write ahead of the fault makes them fail.
    std::fprintf(stderr, "window written\n");
    std::memcpy(bytes.data() + offset, src, n);
    // One entry per call, with the offset counted from the window's start, so the number of
    // entries shows how an access was split.
    writes.push_back({offset, n});
  }
  void read(uint32_t offset, uint8_t* dst, size_t n) override { std::memcpy(dst, bytes.data() + offset, n); }

  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, size_t>> writes;
};

using MemoryTest = MachineTest;

TEST_F(MemoryTest, WindowLiesOverConventionalMemoryAndWritesSplitAtItsEdges) {
  RecordingWindow window(0x10000);
  machine().memory().attachWindow(0xA0000, 0x10000, &window);
  uint8_t data[32];
  // No value is zero, and each value gives its place: 16 is the last byte below the window, 17 the
  // first one inside it.
  for (int i = 0; i < 32; ++i) data[i] = uint8_t(i + 1);
  // 0xA0000 - 0x9FFF0 = 16, so half of the bytes go to RAM and half to the window, where they must
  // arrive as a single write at offset 0.
  machine().memory().write(0x9FFF0, data, 32);
  EXPECT_EQ(machine().memory().conventional()[0x9FFFF], 16);
  EXPECT_EQ(machine().memory().conventional()[0xA0000], 0);  // covered: the RAM below is untouched
  ASSERT_EQ(window.writes.size(), 1u);
  EXPECT_EQ(window.writes[0], std::make_pair(0u, size_t(16)));
  EXPECT_EQ(window.bytes[0], 17);
  EXPECT_EQ(window.bytes[15], 32);
  uint8_t back[32] = {};
  // The read has to join both halves again, taking the upper 16 bytes from the window and not from
  // the zero RAM beneath.
  machine().memory().read(0x9FFF0, back, 32);
  EXPECT_EQ(0, std::memcmp(back, data, 32));
  // With the window gone, the same address reaches the RAM it covered.
  machine().memory().detachWindow(&window);
  machine().memory().write(0xA0000, data, 1);
  EXPECT_EQ(machine().memory().conventional()[0xA0000], 1);
}

TEST_F(MemoryTest, AccessPastConventionalMemoryIsAFault) {
  uint8_t data[4] = {};
  // 0x10FFFC + 4 = 0x110000, the end of conventional memory; a fifth byte would be the first one
  // outside.
  EXPECT_TRUE(machine().memory().contains(0x10FFFC, 4));
  EXPECT_FALSE(machine().memory().contains(0x10FFFC, 5));
  // Two of the four bytes would still fit. The message gives the first address outside, 0x110000,
  // and not the start of the access. The exit happens in a child process, so this machine lives on
  // for the next check.
  EXPECT_EXIT(machine().memory().write(0x10FFFE, data, 4), ::testing::ExitedWithCode(1),
              "^General protection fault: write outside memory at linear 0x00110000\n$");
  EXPECT_EXIT(machine().memory().read(0x200000, data, 1), ::testing::ExitedWithCode(1),
              "General protection fault: read outside memory at linear 0x00200000");
}

TEST_F(MemoryTest, PhysicalRangesMapToLinearAddressesOfTheirOwn) {
  RecordingWindow lfb(0x100000);
  // Offering only makes the range available; a program reaches it after dpmi_map_physical has
  // given it a linear address.
  machine().memory().offerPhysical(0xE0000000u, 0x100000, &lfb);
  uint32_t linear = 0, other = 0;
  EXPECT_FALSE(dpmi_map_physical(0xE00FF000u, 0x2000, &linear));  // runs past the offered range
  EXPECT_FALSE(dpmi_map_physical(0xD0000000u, 0x1000, &linear));
  ASSERT_TRUE(dpmi_map_physical(0xE0000000u, 0x100000, &linear));
  // This range lies inside the one just mapped, yet it gets separate linear addresses, so two
  // mappings can lead to the same device bytes.
  ASSERT_TRUE(dpmi_map_physical(0xE0001000u, 0x1000, &other));
  EXPECT_GE(linear, pc::Memory::kConventionalSize);
  EXPECT_GE(other, linear + 0x100000);
  uint8_t byte = 0x5A;
  machine().memory().write(linear + 7, &byte, 1);
  // The mapping starts 0x1000 into the device, so its byte 1 is device byte 0x1001.
  machine().memory().write(other + 1, &byte, 1);
  EXPECT_EQ(lfb.bytes[7], 0x5A);
  EXPECT_EQ(lfb.bytes[0x1001], 0x5A);
  // The other mapping is still live here, so this also requires that it does not begin directly
  // behind the first one.
  EXPECT_FALSE(machine().memory().contains(linear + 0x100000, 1));  // one past the mapping
  EXPECT_TRUE(dpmi_unmap_physical(linear));
  EXPECT_FALSE(dpmi_unmap_physical(linear));
  EXPECT_FALSE(machine().memory().contains(linear, 1));
}

using DosAllocTest = MachineTest;

TEST_F(DosAllocTest, BlocksArePlacedFirstFitInParagraphs) {
  uint16_t a, b, c, d;
  int sa, sb, sc, sd;
  ASSERT_TRUE(dpmi_dos_alloc(1, &a, &sa));
  ASSERT_TRUE(dpmi_dos_alloc(2, &b, &sb));
  ASSERT_TRUE(dpmi_dos_alloc(1, &c, &sc));
  // Segments count paragraphs of 16 bytes. From a, the blocks take paragraph 0, paragraphs 1 and
  // 2, and paragraph 3; freeing b therefore leaves a gap of two.
  EXPECT_GE(a, 0x1000);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 2);
  EXPECT_NE(sa, sb);
  ASSERT_TRUE(dpmi_dos_free(sb));
  EXPECT_FALSE(dpmi_dos_free(sb));
  ASSERT_TRUE(dpmi_dos_alloc(3, &d, &sd));  // does not fit the two-paragraph gap
  EXPECT_EQ(d, c + 1);
  ASSERT_TRUE(dpmi_dos_alloc(2, &b, &sb));  // fits it exactly
  EXPECT_EQ(b, a + 1);
}

TEST_F(DosAllocTest, ExhaustionIsReportedAndFreeingMakesRoom) {
  uint16_t seg, small;
  int sel, selSmall;
  EXPECT_FALSE(dpmi_dos_alloc(0, &seg, &sel));
  EXPECT_FALSE(dpmi_dos_alloc(0xFFFF, &seg, &sel));
  ASSERT_TRUE(dpmi_dos_alloc(1, &small, &selSmall));
  // 0xA000 is the segment of linear 0xA0000. If the small block lies at 0x1000, the rest is 0xA000
  // - 0x1000 - 1 = 0x8FFF paragraphs.
  uint16_t rest = uint16_t(0xA000 - small - 1);
  EXPECT_FALSE(dpmi_dos_alloc(uint16_t(rest + 1), &seg, &sel));
  ASSERT_TRUE(dpmi_dos_alloc(rest, &seg, &sel));
  EXPECT_EQ(uint32_t(seg) * 16 + uint32_t(rest) * 16, 0xA0000u);  // up to the start of video memory
  // The call that must fail gets its own variable, so sel keeps the selector needed to free the
  // large block.
  int none;
  EXPECT_FALSE(dpmi_dos_alloc(1, &seg, &none));
  ASSERT_TRUE(dpmi_dos_free(sel));
  EXPECT_TRUE(dpmi_dos_alloc(rest, &seg, &sel));
}

TEST_F(DosAllocTest, TheBlockSelectorCoversExactlyItsParagraphs) {
  uint16_t seg;
  int sel;
  ASSERT_TRUE(dpmi_dos_alloc(2, &seg, &sel));
  uint8_t data[33];
  std::memset(data, 0xAB, sizeof data);
  dpmi_copy_to_segment(sel, 0, data, 32);
  // Two paragraphs are 32 bytes, so the last valid offset is 31, which is the limit 0x1F in the
  // message below.
  EXPECT_EQ(machine().memory().conventional()[seg * 16 + 31], 0xAB);
  EXPECT_FALSE(dpmi_free_descriptor(sel));  // goes with the block, not on its own
  EXPECT_EXIT(dpmi_copy_to_segment(sel, 0, data, 33), ::testing::ExitedWithCode(1),
              "General protection fault: copy of 33 bytes to offset 0x0 past the limit 0x1F");
}

using DescriptorTest = MachineTest;

TEST_F(DescriptorTest, CopyGoesThroughMemoryAtBasePlusOffset) {
  RecordingWindow window(0x10000);
  machine().memory().attachWindow(0xA0000, 0x10000, &window);
  int sel = dpmi_alloc_descriptor();
  ASSERT_GE(sel, 0);
  ASSERT_TRUE(dpmi_set_segment_base(sel, 0xA0000));
  ASSERT_TRUE(dpmi_set_segment_limit(sel, 0xFFFF));
  const uint8_t data[4] = {1, 2, 3, 4};
  // 0xFFFC + 4 - 1 = 0xFFFF; added to the base 0xA0000, that is the window's last byte.
  dpmi_copy_to_segment(sel, 0xFFFC, data, 4);  // ends exactly at the limit
  EXPECT_EQ(window.bytes[0xFFFF], 4);
  dpmi_copy_to_segment(sel, 0x20000, data, 0);  // nothing to copy is never a fault
  ASSERT_TRUE(dpmi_free_descriptor(sel));
  // Once freed, the selector is refused by the free and by both setters, just like a number that
  // was never handed out.
  EXPECT_FALSE(dpmi_free_descriptor(sel));
  EXPECT_FALSE(dpmi_set_segment_base(sel, 0));
  EXPECT_FALSE(dpmi_set_segment_limit(sel, 0));
  EXPECT_FALSE(dpmi_set_segment_base(12345, 0));
}

TEST_F(DescriptorTest, CopyPastTheLimitIsAFaultAndWritesNothing) {
  RecordingWindow window(0x10000);
  machine().memory().attachWindow(0xA0000, 0x10000, &window);
  int sel = dpmi_alloc_descriptor();
  dpmi_set_segment_base(sel, 0xA0000);
  dpmi_set_segment_limit(sel, 0xFFFF);
  const uint8_t data[4] = {1, 2, 3, 4};
  // The only line on the error stream is the fault's: the window saw no write.
  EXPECT_EXIT(dpmi_copy_to_segment(sel, 0xFFFD, data, 4), ::testing::ExitedWithCode(1),
              "^General protection fault: copy of 4 bytes to offset 0xFFFD past the limit 0xFFFF of selector "
              "0x[0-9A-F]+ at linear 0x000B0000\n$");
  // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would seem to lie within the limit. The
  // limit check has to hold without that wrap.
  EXPECT_EXIT(dpmi_copy_to_segment(sel, 0xFFFFFFFFu, data, 2), ::testing::ExitedWithCode(1),
              "^General protection fault: copy of 2 bytes");
}

TEST_F(DescriptorTest, CopyInsideTheLimitButOutsideMemoryIsAFault) {
  int sel = dpmi_alloc_descriptor();
  // The limit reaches far beyond the end of memory from this base, so the selector's own check
  // passes and the memory's check has to stop the copy.
  dpmi_set_segment_base(sel, 0x10F000);
  dpmi_set_segment_limit(sel, 0xFFFFF);
  const uint8_t data[0x20] = {};
  // 0x10F000 + 0xFE0 + 0x20 = 0x110000, so this copy ends exactly at the end of memory. The next
  // starts 16 bytes later and runs over.
  dpmi_copy_to_segment(sel, 0xFE0, data, 0x20);
  EXPECT_EXIT(dpmi_copy_to_segment(sel, 0xFF0, data, 0x20), ::testing::ExitedWithCode(1),
              "^General protection fault: write outside memory at linear 0x00110000\n$");
  // The low three bits of a selector hold its table and privilege level, so adding 8 names the
  // neighbouring descriptor.
  EXPECT_EXIT(dpmi_copy_to_segment(sel + 8, 0, data, 1), ::testing::ExitedWithCode(1),
              "General protection fault: copy to selector 0x[0-9A-F]+, which is not allocated");
}

TEST_F(DescriptorTest, ConventionalCopiesAndNearPointersSeeTheSameBytes) {
  const char text[] = "VESA";
  dos_mem_put(text, 4, 0x12345);
  EXPECT_TRUE(dpmi_near_pointers_on());
  // The near base stands for linear address 0, so a linear address is added to it unchanged.
  EXPECT_EQ(0, std::memcmp(dpmi_near_base() + 0x12345, "VESA", 4));
  // The last byte of conventional memory, written through the pointer and read back by the checked
  // copy.
  dpmi_near_base()[0x10FFFF] = 0x77;
  uint8_t last = 0;
  dos_mem_get(0x10FFFF, 1, &last);
  EXPECT_EQ(last, 0x77);
  dpmi_near_pointers_off();
  EXPECT_EXIT(dos_mem_put(text, 4, 0x10FFFE), ::testing::ExitedWithCode(1),
              "General protection fault: copy to conventional memory past its end at linear 0x00110000");
  EXPECT_EXIT(dos_mem_get(0x10FFFF, 2, &last), ::testing::ExitedWithCode(1),
              "General protection fault: copy from conventional memory past its end");
}

TEST_F(DescriptorTest, RealModeInterruptsReachTheirService) {
  RealModeRegs regs = {};
  regs.set_ax(0x4F00);
  EXPECT_FALSE(dpmi_real_mode_int(0x10, &regs));
  // The answer depends on the AX passed in, so 0x004F shows that the registers travel both ways,
  // and that the refused call before left AX alone.
  machine().setRealModeService(0x10, [](RealModeRegs& r) { r.set_ax(r.ax() == 0x4F00 ? 0x004F : 0x0100); });
  ASSERT_TRUE(dpmi_real_mode_int(0x10, &regs));
  EXPECT_EQ(regs.ax(), 0x004F);
  EXPECT_FALSE(dpmi_real_mode_int(0x21, &regs));
}

// Every service can be made to fail a given number of times, then works again.
TEST_F(DescriptorTest, InjectedFailures) {
  using S = pc::Machine::Service;
  static void (*const noHandler)() = [] {};
  RecordingWindow lfb(0x1000);
  machine().memory().offerPhysical(0xE0000000u, 0x1000, &lfb);
  uint16_t seg;
  int blockSel = 0;
  ASSERT_TRUE(dpmi_dos_alloc(1, &seg, &blockSel));
  uint32_t mapped = 0;
  ASSERT_TRUE(dpmi_map_physical(0xE0000000u, 0x1000, &mapped));
  int sel = dpmi_alloc_descriptor();
  machine().setRealModeService(0x10, [](RealModeRegs&) {});
  PmVector vec, wrapped;
  ASSERT_TRUE(dpmi_wrap_handler(noHandler, &wrapped));
  RealModeRegs regs = {};

  // In each row the service under test is called first, so when it fails && skips the rest and
  // nothing is left half done. A row that uses something up takes it again after success: the
  // DosFree row frees blockSel, then allocates a new block into it. An injected failure must
  // change nothing, or the third call would find its block or mapping gone.
  const std::pair<S, std::function<bool()>> services[] = {
      {S::DosAlloc, [&] { int s; uint16_t g; return dpmi_dos_alloc(1, &g, &s) && dpmi_dos_free(s); }},
      {S::DosFree, [&] { bool ok = dpmi_dos_free(blockSel); return ok && dpmi_dos_alloc(1, &seg, &blockSel); }},
      {S::Lock, [&] { return dpmi_lock_linear(0x10000, 16); }},
      {S::RealModeInt, [&] { return dpmi_real_mode_int(0x10, &regs); }},
      {S::MapPhysical, [&] { uint32_t l; return dpmi_map_physical(0xE0000000u, 16, &l) && dpmi_unmap_physical(l); }},
      {S::UnmapPhysical, [&] { return dpmi_unmap_physical(mapped) && dpmi_map_physical(0xE0000000u, 16, &mapped); }},
      {S::AllocDescriptor, [&] { int s = dpmi_alloc_descriptor(); return s >= 0 && dpmi_free_descriptor(s); }},
      {S::FreeDescriptor, [&] { return dpmi_free_descriptor(sel) && (sel = dpmi_alloc_descriptor()) >= 0; }},
      {S::SetBase, [&] { return dpmi_set_segment_base(sel, 0x1000); }},
      {S::SetLimit, [&] { return dpmi_set_segment_limit(sel, 0xFF); }},
      {S::NearPointers, [&] { return dpmi_near_pointers_on(); }},
      {S::GetVector, [&] { return dpmi_get_pm_vector(13, &vec); }},
      {S::SetVector, [&] { return dpmi_set_pm_vector(13, &vec); }},
      {S::WrapHandler, [&] { PmVector w; return dpmi_wrap_handler(noHandler, &w) && dpmi_free_wrapper(&w); }},
      {S::FreeWrapper, [&] { return dpmi_free_wrapper(&wrapped) && dpmi_wrap_handler(noHandler, &wrapped); }},
  };
  for (auto& [service, call] : services) {
    // The first two calls use up both failures, so the third succeeds and none is left over for
    // later rows, which share this machine.
    machine().failNext(service, 2);
    // The service number in the message tells which row failed.
    EXPECT_FALSE(call()) << int(service);
    EXPECT_FALSE(call()) << int(service);
    EXPECT_TRUE(call()) << int(service);
  }
}

}  // namespace
