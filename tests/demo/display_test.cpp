// The display glue on the emulated card: the mode it picks, the doubled 640x480 picture, opening and
// closing once, the failures that end the program, and the title picture as every card shows it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo/dos-vid.h"
#include "demo/general.h"
#include "demo/pixel.h"
#include "dosvid/s_dpmi.h"
#include "dosvid/sys.h"
#include "dosvid/v_vesa.h"
#include "dosvid/v_vid.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/vesa.h"
#include "tests/demo/expected_screen.h"
#include "tests/dosvid/card_fixture.h"
#include "tests/support/scratch.h"

namespace {

// The video card fixture of the library's own tests, with the display glue closed after each test.
class DisplayTest : public CardTest {
 protected:
  // The display is closed before the base fixture is torn down. A test that has already closed it
  // loses nothing, as a repeated vidClose sets no mode.
  void TearDown() override {
    vidClose();
    CardTest::TearDown();
  }
  // The pitch is in bytes and a pixel takes two, low byte first: with pitch 1280, pixel (1, 41) is
  // read from bytes 52482 and 52483.
  uint16_t vramPixel(int x, int y, int pitch) const {
    const std::vector<uint8_t>& v = card->videoMemory();
    size_t at = size_t(y) * size_t(pitch) + size_t(x) * 2;
    return uint16_t(v[at] | (v[at + 1] << 8));
  }
};

TEST_F(DisplayTest, PrefersThe320x200ModeAndPresentsBufferItself) {
  start("vbe2");
  vidOpen();
  ASSERT_NE(card->vbeMode(), nullptr);
  EXPECT_EQ(card->vbeMode()->number, 0x10E);
  EXPECT_FALSE(pixelDouble);
  EXPECT_EQ(vid_buffer, reinterpret_cast<char*>(buffer));
  EXPECT_EQ(screen.bytesPerImage, 128000);
  // The multiplier is odd, so the 64000 products stay distinct in 16 bits, and a pixel that lands
  // in the wrong place shows up in the comparison.
  for (int i = 0; i < kScreenPixels; ++i) buffer[i] = pixel(i * 40503u);
  vidShow();
  EXPECT_EQ(std::memcmp(card->videoMemory().data(), buffer, sizeof buffer), 0);
  EXPECT_EQ(card->framesShown(), 1u);
}

TEST_F(DisplayTest, DoublesIntoTheMiddleOf640x480AndLeavesTheBandsBlack) {
  start("no320");
  vidOpen();
  ASSERT_NE(card->vbeMode(), nullptr);
  EXPECT_EQ(card->vbeMode()->number, 0x111);
  EXPECT_TRUE(pixelDouble);
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 480);
  EXPECT_EQ(screen.bytesPerRow, 1280);
  EXPECT_EQ(screen.bytesPerImage, 614400);
  // The two bytes of this colour differ, so swapped bytes would be noticed too.
  const pixel c = 0xA5C3;
  for (pixel& p : buffer) p = c;
  vidShow();
  // Mismatches are counted so that a wrong picture gives one failure instead of up to 307200.
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    // Doubling makes 400 rows of the 200, which leaves 80 of the 480: 40 above the picture and 40
    // below it.
    pixel expected = y >= 40 && y < 440 ? c : 0;
    for (int x = 0; x < 640; ++x) wrong += vramPixel(x, y, 1280) != expected;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DisplayTest, DoubledPixelsLandAtTwiceTheirPosition) {
  start("no320");
  vidOpen();
  std::memset(buffer, 0, sizeof buffer);
  buffer[0] = 0x1111;
  // The last pixel, (319, 199), must fill columns 638 and 639 of rows 40 + 398 = 438 and 439.
  buffer[199 * 320 + 319] = 0x2222;
  buffer[5 * 320 + 7] = 0x3333;
  vidShow();
  // Opposite corners of the 2x2 blocks are probed; the final entry, just right of the block from
  // (7, 5), must have stayed black.
  for (auto [x, y, p] : {std::tuple{0, 40, 0x1111}, {1, 41, 0x1111}, {638, 438, 0x2222},
                         {639, 439, 0x2222}, {14, 50, 0x3333}, {15, 51, 0x3333}, {16, 50, 0}}) {
    EXPECT_EQ(vramPixel(x, y, 1280), p) << x << "," << y;
  }
}

TEST_F(DisplayTest, OpensOnceAndClosesOnce) {
  start("vbe2");
  vidClose();  // before any open: nothing
  EXPECT_EQ(card->modeSets(), 0);
  vidOpen();
  vidOpen();
  EXPECT_EQ(card->modeSets(), 1);
  vidClose();
  // The return to text mode counts as a mode set as well, hence 2 after a single open.
  EXPECT_EQ(card->modeSets(), 2);
  EXPECT_EQ(card->vbeMode(), nullptr);
  EXPECT_EQ(card->biosMode(), 3);
  vidClose();
  EXPECT_EQ(card->modeSets(), 2);
  vidShow();  // nothing is open: nothing is presented
  EXPECT_EQ(card->framesShown(), 0u);
}

// Opens the display in a child process, because a failing vidOpen ends the program.
ChildResult openOn(pc::VideoCardProfile profile) {
  return runChild([profile] {
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::None;
    static pc::Machine machine(config);
    machine.makeCurrent();
    static pc::VideoCard card(machine, profile, nullptr);
    // The handler is registered after the static machine and card are built, so exit runs it
    // before destroying them. If vidOpen returned, the child would leave through _exit, which
    // skips handlers, and the report would stay empty.
    std::atexit([] {
      childReport("mode sets " + std::to_string(card.modeSets()) + ", bios mode " +
                  std::to_string(card.biosMode()) + (card.vbeMode() ? ", vbe" : "") + "\n");
    });
    vidOpen();
    std::printf("opened\n");
  });
}

TEST(DisplayFailure, CardWithoutVbeEndsTheProgramWithTheDisplayUntouched) {
  pc::VideoCardProfile profile;
  pc::videoCardProfile("novbe", &profile);
  ChildResult r = openOn(profile);
  EXPECT_TRUE(r.exitedWith(1));
  EXPECT_EQ(r.err, "Oops: vidOpen(): No compatible video mode.\n");
  EXPECT_EQ(r.out, "Vesa_Init(): No VESA detected.\n");
  EXPECT_EQ(r.report, "mode sets 0, bios mode 3\n");
}

TEST(DisplayFailure, ModeThatCannotBeSetEndsTheProgramInTextMode) {
  pc::VideoCardProfile profile;
  pc::videoCardProfile("vbe2", &profile);
  // This is the mode picked on an unaltered vbe2 card, so the search succeeds and only the setting
  // fails.
  profile.failingModes = {0x10E};
  ChildResult r = openOn(profile);
  EXPECT_TRUE(r.exitedWith(1));
  EXPECT_EQ(r.err, "Oops: vidOpen(): The video mode could not be set.\n");
  EXPECT_EQ(r.report, "mode sets 1, bios mode 3\n");  // the set of text mode on the way out
}

TEST(DisplayCapture, EveryCardShowsTheTitlePictureIdentically) {
  std::vector<pixel> pattern(kScreenPixels);
  // The product is formed before the shift, so each pixel takes bits 7 to 22 of it.
  for (int i = 0; i < kScreenPixels; ++i) pattern[i] = pixel(i * 2654435761u >> 7);
  for (const char* name : {"vbe2", "vbe2-banked", "vbe12", "vbe12-4k", "no320"}) {
    std::string dir = testDir(std::string("capture-") + name);
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::None;
    config.videoCard = name;
    config.captureDir = dir;
    {
      pc::Machine machine(config);
      machine.makeCurrent();
      std::unique_ptr<pc::TimedDevice> card = pc::createVideoCard(machine);
      testing::internal::CaptureStdout();
      vidOpen();
      std::memcpy(buffer, titleData, sizeof buffer);
      vidShow();
      std::memcpy(buffer, pattern.data(), sizeof buffer);
      vidShow();
      vidClose();
      testing::internal::GetCapturedStdout();
      // These globals outlive the card, so they are reset to keep one card's state from reaching
      // the next.
      firstTime = true;
      curbank = -1;
    }
    bool doubled = std::string(name) == "no320";
    // The order matches the two vidShow calls: frame 1 is the title, frame 2 the pattern.
    const pixel* pictures[] = {titleData, pattern.data()};
    for (int frame = 1; frame <= 2; ++frame) {
      pc::ScreenImage shown;
      char file[32];
      std::snprintf(file, sizeof file, "/frame-%06d.png", frame);
      ASSERT_TRUE(pc::readPng(dir + file, &shown)) << name << file;
      pc::ScreenImage expected = expectedScreen(pictures[frame - 1], doubled);
      EXPECT_EQ(shown.width, expected.width) << name;
      EXPECT_EQ(shown.height, expected.height) << name;
      // Comparing inside EXPECT_TRUE keeps the pixel data out of the failure message.
      EXPECT_TRUE(shown.rgb == expected.rgb) << name << " frame " << frame;
    }
    // Two presented pictures must give exactly two files; opening and closing add none.
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame-000003.png")) << name;
  }
}

}  // namespace
