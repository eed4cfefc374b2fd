// The emulated video card: its BIOS functions, the write window and the linear frame buffer, when a
// frame counts as complete, the pacing of frames, and the PNG captures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/vesa.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

// Drives the emulated card as a DOS program would, with BIOS calls through interrupt 0x10 and
// pixel writes through the window at 0xA0000 or the mapped linear buffer. The fixture's start()
// builds a machine and a card from a profile; call() makes a BIOS call and block() reads the
// information it left at kBlock. A write that reaches the last visible byte completes a frame,
// which paces the clock and feeds the captures. Settings in the shared config must be made before
// start(), and a second start() needs TearDown() first.
std::vector<std::string> pngFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".png") files.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted; their zero-padded numbers
  // make that the order of the frames.
  std::sort(files.begin(), files.end());
  return files;
}

// The line of hashes.txt for a refresh showing screen. A hash that a screen differing in its first or
// last byte shares could not tell the captured screens apart, so it fails the test here.
std::string hashLine(int refresh, const pc::Screen& screen) {
  uint64_t hash = pc::screenHash(screen);
  for (size_t at : {size_t(0), screen.bytes.size() - 1}) {
    if (at >= screen.bytes.size()) break;
    pc::Screen other = screen;
    other.bytes[at] ^= 0x01;
    EXPECT_NE(pc::screenHash(other), hash) << "a change of byte " << at << " keeps the screen's hash";
  }
  char line[48];
  std::snprintf(line, sizeof line, "%d %016llx\n", refresh, static_cast<unsigned long long>(hash));
  return line;
}

class VideoCardTest : public ::testing::Test {
 protected:
  void start(const char* name, int fps = 60) {
    pc::VideoCardProfile profile;
    ASSERT_TRUE(pc::videoCardProfile(name, &profile));
    start(profile, fps);
  }
  // Forces the virtual clock and no display but leaves the other fields of config alone, so
  // capture settings made by a test beforehand take effect.
  void start(const pc::VideoCardProfile& profile, int fps = 60) {
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::None;
    config.fps = fps;
    machine = std::make_unique<pc::Machine>(config);
    machine->makeCurrent();
    card = std::make_unique<pc::VideoCard>(*machine, profile, nullptr);
  }
  void TearDown() override {
    // The card refers to the machine and must go first. Tests that loop over profiles call this
    // themselves, since start() would otherwise replace the machine under a living card.
    card.reset();
    machine.reset();
  }
  RealModeRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    RealModeRegs r{};
    r.set_ax(ax);
    r.set_bx(bx);
    r.set_cx(cx);
    r.set_dx(dx);
    // The block's address goes in as a segment, 0x20000 / 16 = 0x2000; the offset register stays 0
    // from the initialisation, so ES:DI points at kBlock.
    r.es = kBlock / 16;
    EXPECT_TRUE(dpmi_real_mode_int(0x10, &r));
    return r;
  }
  std::vector<uint8_t> block(size_t n) {
    std::vector<uint8_t> b(n);
    machine->memory().read(kBlock, b.data(), n);
    return b;
  }
  static uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
  // Little-endian, put together from two 16-bit halves with the low one first.
  static uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | (uint32_t(u16(b, at + 2)) << 16); }

  static constexpr uint32_t kBlock = 0x20000;  // free conventional memory for the info blocks
  pc::Config config;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::VideoCard> card;
};

TEST_F(VideoCardTest, StartsInTextModeAndSetsBiosModes) {
  start("vbe2");
  EXPECT_EQ(call(0x0F00).al(), 3);
  call(0x0013);
  EXPECT_EQ(card->biosMode(), 0x13);
  EXPECT_EQ(call(0x0F00).al(), 0x13);
  // Only the mode set by the test counts; the text mode at the start does not.
  EXPECT_EQ(card->modeSets(), 1);
}

TEST_F(VideoCardTest, ControllerInformationFollowsTheProfile) {
  struct Case { const char* name; uint8_t major, minor; };
  for (Case c : {Case{"vbe2", 2, 0}, Case{"vbe12", 1, 2}}) {
    start(c.name);
    // A caller writes this signature into the block to ask for the VBE 2 form of the information;
    // the card then overwrites it with "VESA".
    machine->memory().write(kBlock, "VBE2", 4);
    RealModeRegs r = call(0x4F00);
    // 0x4F in the low byte means that the function exists, 0 in the high byte that it succeeded. A
    // failed call gives 0x014F.
    EXPECT_EQ(r.ax(), 0x004F) << c.name;
    std::vector<uint8_t> b = block(512);
    EXPECT_EQ(std::memcmp(b.data(), "VESA", 4), 0) << c.name;
    // The version is one 16-bit number with the major part in the high byte, so the minor part
    // comes first in memory.
    EXPECT_EQ(b[4], c.minor);
    EXPECT_EQ(b[5], c.major);
    EXPECT_EQ(u16(b, 18), 64) << c.name;  // 4 MiB in 64 KiB units
    // The mode list, wherever the BIOS put it, ends with 0xFFFF and holds 320x200x16.
    uint32_t list = (u32(b, 14) >> 16) * 16 + (u32(b, 14) & 0xFFFF);
    std::vector<uint16_t> modes;
    // The comma reads the next entry before the comparison, and the growing size of modes moves
    // the address on by 2 bytes a round. The loop relies on the 0xFFFF at the end.
    for (uint16_t m; machine->memory().read(list + 2 * modes.size(), &m, 2), m != 0xFFFF;) modes.push_back(m);
    EXPECT_NE(std::find(modes.begin(), modes.end(), 0x10E), modes.end()) << c.name;
    TearDown();
  }
}

TEST_F(VideoCardTest, CardWithoutVbeLeavesTheQueryUnanswered) {
  start("novbe");
  machine->memory().write(kBlock, "VBE2", 4);
  // With no VBE nobody handles the call: AX comes back as it went in, and the block keeps the
  // caller's bytes.
  EXPECT_EQ(call(0x4F00).ax(), 0x4F00);
  EXPECT_EQ(std::memcmp(block(4).data(), "VBE2", 4), 0);
  EXPECT_EQ(call(0x4F02, 0x111).ax(), 0x4F02);
  EXPECT_EQ(card->vbeMode(), nullptr);
}

TEST_F(VideoCardTest, ModeInformationDescribesWindowsAndTheLinearBuffer) {
  struct Case { const char* name; uint16_t granularity; bool linear; };
  for (Case c : {Case{"vbe2", 64, true}, Case{"vbe2-banked", 64, false}, Case{"vbe12-4k", 4, false}}) {
    start(c.name);
    EXPECT_EQ(call(0x4F01, 0, 0x111).ax(), 0x004F);
    std::vector<uint8_t> b = block(256);
    // The mask picks bits 0, 3, 4 and 7: mode supported, colour, graphics and linear buffer.
    // Without the last one 0x99 becomes 0x19.
    EXPECT_EQ(u16(b, 0) & 0x99, c.linear ? 0x99 : 0x19) << c.name;
    // Window A exists and can be read and written (bits 0, 1 and 2); the 0 in the next byte means
    // that there is no window B.
    EXPECT_EQ(b[2], 7);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(u16(b, 4), c.granularity);
    EXPECT_EQ(u16(b, 6), 64);
    EXPECT_EQ(u16(b, 8), 0xA000);
    // Bytes per line: 640 pixels of 2 bytes each.
    EXPECT_EQ(u16(b, 16), 1280);
    EXPECT_EQ(u16(b, 18), 640);
    EXPECT_EQ(u16(b, 20), 480);
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(b[25], 16);
    EXPECT_EQ(u32(b, 40), c.linear ? 0xE0000000u : 0u);
    EXPECT_EQ(call(0x4F01, 0, 0x1FF).ax(), 0x014F);
    TearDown();
  }
}

TEST_F(VideoCardTest, WindowPositionSelectsWhereWindowBytesLand) {
  start("vbe12-4k");
  ASSERT_EQ(call(0x4F02, 0x111).ax(), 0x004F);
  // The position counts in steps of the card's granularity, here 4 KiB: position 3 starts at byte
  // 12288, so window byte 10 lands at 12298. 0x01 in the high byte of BX, as in the next call,
  // asks for the position instead of setting it.
  ASSERT_EQ(call(0x4F05, 0x0000, 0, 3).ax(), 0x004F);
  EXPECT_EQ(call(0x4F05, 0x0100).dx(), 3);
  machine->memory().write(0xA0000 + 10, "\x12\x34", 2);
  EXPECT_EQ(card->videoMemory()[3 * 4096 + 10], 0x12);
  EXPECT_EQ(card->videoMemory()[3 * 4096 + 11], 0x34);
  EXPECT_EQ(call(0x4F05, 0x0001, 0, 0).ax(), 0x014F);  // there is no window B
  EXPECT_EQ(call(0x4F05, 0x0000, 0, 0x8000).ax(), 0x014F);  // beyond video memory
}

TEST_F(VideoCardTest, WritesGoThroughTheWritableWindowAndReadsThroughTheReadableOne) {
  // Both windows lie at 0xA0000: window B alone, and a read-only A with a write-only B.
  struct Case { uint8_t a, b; };
  for (Case c : {Case{0, 7}, Case{3, 5}}) {
    pc::VideoCardProfile p;
    pc::videoCardProfile("vbe12-4k", &p);
    // Bit 0 of the attributes means that the window exists, bit 1 that it can be read, bit 2 that
    // it can be written. So 3 is read-only, 5 is write-only and 7 does both.
    p.winAAttributes = c.a;
    p.winBAttributes = c.b;
    start(p);
    ASSERT_EQ(call(0x4F02, 0x111).ax(), 0x004F);
    ASSERT_EQ(call(0x4F05, 0x0001, 0, 5).ax(), 0x004F);  // B at 5 x 4 KiB
    machine->memory().write(0xA0000 + 10, "\x12", 1);
    EXPECT_EQ(card->videoMemory()[5 * 4096 + 10], 0x12) << "window B's position, attributes " << int(c.a)
                                                        << " and " << int(c.b);
    // Window A still stands at position 0; a write that went by its position would have landed
    // here.
    EXPECT_EQ(card->videoMemory()[10], 0) << int(c.a);
    // With attributes 0 there is no window A to move or to read through.
    if (c.a) {
      ASSERT_EQ(call(0x4F05, 0x0000, 0, 5).ax(), 0x004F);  // A shows what B wrote
      uint8_t back = 0;
      machine->memory().read(0xA0000 + 10, &back, 1);
      EXPECT_EQ(back, 0x12) << "reads go through window A";
    }
    TearDown();
  }
}

TEST_F(VideoCardTest, LinearRequestsNeedTheLinearBuffer) {
  start("vbe2-banked");
  // Bit 14 of the mode number (0x4000) asks for the linear buffer. A banked card has to refuse the
  // request, not fall back to windows.
  EXPECT_EQ(call(0x4F02, 0x4111).ax(), 0x014F);
  EXPECT_EQ(call(0x4F02, 0x0123).ax(), 0x014F);
  EXPECT_EQ(call(0x4F02, 0x0111).ax(), 0x004F);
  EXPECT_FALSE(card->linearActive());
  TearDown();
  start("vbe2");
  EXPECT_EQ(call(0x4F02, 0x4111).ax(), 0x004F);
  EXPECT_TRUE(card->linearActive());
  uint32_t linear = 0;
  // 614400 bytes are one full screen, 640 x 480 pixels of 2 bytes.
  ASSERT_TRUE(dpmi_map_physical(0xE0000000, 614400, &linear));
  machine->memory().write(linear + 1000, "\x56", 1);
  EXPECT_EQ(card->videoMemory()[1000], 0x56);
}

TEST_F(VideoCardTest, FrameIsCompleteWhenACopyReachesTheLastVisibleByte) {
  start("vbe12");
  call(0x4F02, 0x10E);  // 320x200x16: 128000 bytes, banks 0 and 1
  std::vector<uint8_t> half(65536, 0x11);
  machine->memory().write(0xA0000, half.data(), half.size());
  EXPECT_EQ(card->framesShown(), 0u);
  call(0x4F05, 0, 0, 1);
  // Bank 0 held 65536 of the 128000 bytes, which leaves 62464, so the last visible byte is at
  // window offset 62463. This write ends at offset 62462.
  machine->memory().write(0xA0000, half.data(), 62463);  // one byte short
  EXPECT_EQ(card->framesShown(), 0u);
  machine->memory().write(0xA0000 + 62463, half.data(), 1);
  EXPECT_EQ(card->framesShown(), 1u);
  call(0x0003);
  machine->memory().write(0xA0000 + 62463, half.data(), 1);  // text mode has no frames
  EXPECT_EQ(card->framesShown(), 1u);
}

TEST_F(VideoCardTest, FramesArePacedToTheFrameRate) {
  start("vbe2", 50);
  call(0x4F02, 0x410E);
  uint32_t linear = 0;
  ASSERT_TRUE(dpmi_map_physical(0xE0000000, 128000, &linear));
  std::vector<uint8_t> frame(128000, 0x22);
  for (uint64_t i = 1; i <= 10; ++i) {
    machine->memory().write(linear, frame.data(), frame.size());
    // The expected time is i / 50 seconds in timer counts; adding 49 before the division rounds it
    // up, so a frame never ends before its boundary. The write itself waits: now() has moved by
    // the time it returns.
    EXPECT_EQ(machine->now(), (i * kTimerHz + 49) / 50) << i;  // each frame waits for its boundary
  }
}

TEST_F(VideoCardTest, OnTheRealClockFramesWaitForTheirBoundary) {
  // Set up by hand because start() would put the virtual clock back.
  config.clock = pc::ClockMode::Real;
  config.display = pc::DisplayMode::None;
  config.fps = 100;
  machine = std::make_unique<pc::Machine>(config);
  machine->makeCurrent();
  pc::VideoCardProfile profile;
  pc::videoCardProfile("vbe2", &profile);
  card = std::make_unique<pc::VideoCard>(*machine, profile, nullptr);
  call(0x4F02, 0x410E);
  uint32_t linear = 0;
  ASSERT_TRUE(dpmi_map_physical(0xE0000000, 128000, &linear));
  std::vector<uint8_t> frame(128000, 0x33);
  uint64_t start = machine->now();
  for (int i = 0; i < 5; ++i) machine->memory().write(linear, frame.data(), frame.size());
  // Five frames at 100 per second cross at least four whole frame periods (a lower bound only).
  EXPECT_GE(machine->now() - start, 4 * kTimerHz / 100);
}

TEST_F(VideoCardTest, CapturesEveryNthFrameAsItLooks) {
  std::string dir = testDir("card-capture");
  config.captureDir = dir;
  config.captureEvery = 3;
  start("vbe2");
  call(0x4F02, 0x4110);  // 640x480 with 15 bits
  uint32_t linear = 0;
  ASSERT_TRUE(dpmi_map_physical(0xE0000000, 614400, &linear));
  std::vector<uint8_t> frame(614400, 0);
  for (size_t i = 0; i < frame.size(); i += 2) {
    uint16_t p = uint16_t(0x8000 | (31 << 10) | (16 << 5) | 1);  // the top bit is not shown
    frame[i] = uint8_t(p);
    frame[i + 1] = uint8_t(p >> 8);
  }
  for (int i = 0; i < 7; ++i) machine->memory().write(linear, frame.data(), frame.size());
  EXPECT_EQ(pngFiles(dir), (std::vector<std::string>{"frame-000001.png", "frame-000004.png", "frame-000007.png"}));
  pc::Screen expected{640, 480, 15, frame};
  std::string hashes;
  for (int k = 1; k <= 7; ++k) hashes += hashLine(k, expected);
  EXPECT_EQ(readText(dir + "/hashes.txt"), hashes);
  pc::ScreenImage shown;
  ASSERT_TRUE(pc::readPng(dir + "/frame-000004.png", &shown));
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  EXPECT_EQ(shown.rgb[0], 255);
  EXPECT_EQ(shown.rgb[1], 132);
  EXPECT_EQ(shown.rgb[2], 8);
}

// The display clock: refresh k is at k / fps seconds; each shows the frame on screen at that moment,
// held ones again and again, and text screens are left out.
TEST_F(VideoCardTest, CapturesShowTheScreenAtEveryRefresh) {
  std::string dir = testDir("card-refresh");
  config.captureDir = dir;
  config.captureEvery = 2;
  start("vbe2", 50);  // a refresh every 20 ms
  uint32_t linear = 0;
  ASSERT_TRUE(dpmi_map_physical(0xE0000000, 128000, &linear));
  machine->delay(50);         // text up to 50 ms: refreshes 1 and 2 are not captured
  call(0x4F02, 0x410E);       // 320x200 with 16 bits
  std::vector<uint8_t> a(128000, 0x12), b(128000, 0xEE);
  machine->memory().write(linear, a.data(), a.size());  // shown at 50 ms, paced to refresh 3
  machine->delay(90);         // held to 150 ms
  machine->memory().write(linear, b.data(), b.size());  // shown at 150 ms, paced to refresh 8
  call(0x0003);
  machine->delay(100);
  card.reset();               // text from 160 ms on: nothing more
  std::string hashes;
  for (int k = 3; k <= 7; ++k) hashes += hashLine(k, pc::Screen{320, 200, 16, a});
  hashes += hashLine(8, pc::Screen{320, 200, 16, b});
  EXPECT_EQ(readText(dir + "/hashes.txt"), hashes);
  // Every second refresh from the first one captured.
  EXPECT_EQ(pngFiles(dir), (std::vector<std::string>{"frame-000003.png", "frame-000005.png", "frame-000007.png"}));
  pc::ScreenImage shown;
  ASSERT_TRUE(pc::readPng(dir + "/frame-000007.png", &shown));
  EXPECT_TRUE(shown.rgb == pc::toImage(pc::Screen{320, 200, 16, a}).rgb);
}

TEST_F(VideoCardTest, TextModeScreenIsBlack) {
  start("vbe2");
  pc::ScreenImage text = card->screenImage();
  // An empty image would pass the count of zeros below, so the size is checked first.
  EXPECT_GT(text.width, 0);
  EXPECT_EQ(std::count(text.rgb.begin(), text.rgb.end(), 0), long(text.rgb.size()));
}

}  // namespace
