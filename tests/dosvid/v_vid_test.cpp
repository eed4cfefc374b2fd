// Mode list, mode selection, the console menu, frames and bitmaps of the video mode library.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "dosvid/v_vid_menu.h"

namespace {

// Exercises the mode list, mode selection, the console menu, frames, bitmaps and shutdown of the
// video library. Many tests register modes directly with trivial callbacks, so that no VESA code
// takes part, and then read the result from globals such as vidList, vid_currMode and vid_bitmap.
// Those globals and the replaceable allocator Sys_Malloc outlive a test body, so a test either
// sets them back itself or leaves that to the fixture's teardown.
bool setOk() { return true; }
bool setFails() { return false; }
void present() {}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void addMode(const char* name, int w, int h, int bpp, int number, bool (*set)() = setOk) {
  ASSERT_TRUE(Vid_AddMode(name, set, nullptr, present, w, h, bpp, number, nullptr));
}

class VidTest : public CardTest {
 protected:
  void SetUp() override { start("vbe2"); }
};

TEST_F(VidTest, SelectsTheNewestOfEqualModesAndNothingFromAnEmptyList) {
  EXPECT_EQ(Vid_SelectMode(320, 200, 16), nullptr);
  addMode("first", 320, 200, 16, 1);
  addMode("other depth", 320, 200, 15, 2);
  addMode("second", 320, 200, 16, 3);
  ASSERT_NE(Vid_SelectMode(320, 200, 16), nullptr);
  // The search meets the newest entry first, so mode 3 hides mode 1, which has the same size and
  // depth.
  EXPECT_EQ(Vid_SelectMode(320, 200, 16)->modeNumber, 3);
  EXPECT_EQ(Vid_SelectMode(320, 200, 15)->modeNumber, 2);
  EXPECT_EQ(Vid_SelectMode(640, 480, 16), nullptr);
}

TEST_F(VidTest, NamesKeepAtMostTwentyCharacters) {
  // 25 letters go in and the first 20, A to T, remain.
  addMode("ABCDEFGHIJKLMNOPQRSTUVWXY", 1, 1, 16, 1);
  EXPECT_STREQ(vidList->name, "ABCDEFGHIJKLMNOPQRST");
  addMode("short", 1, 1, 16, 2);
  EXPECT_STREQ(vidList->name, "short");
}

TEST_F(VidTest, AddModeThatCannotAllocateKeepsTheListAsItWas) {
  addMode("kept", 1, 1, 16, 1);
  // A lambda without captures converts to a plain function pointer, which is what Sys_Malloc
  // takes.
  Sys_Malloc = [](size_t) -> void* { return nullptr; };
  EXPECT_FALSE(Vid_AddMode("lost", setOk, nullptr, present, 2, 2, 16, 2, nullptr));
  Sys_Malloc = std::malloc;
  ASSERT_NE(vidList, nullptr);
  EXPECT_STREQ(vidList->name, "kept");
  EXPECT_EQ(vidList->next, nullptr);
}

// A console input of one byte per read, which notes how many menu lines had been written at each read.
struct MenuConsole {
  std::string input;
  size_t pos = 0;
  char* outText = nullptr;
  size_t outSize = 0;
  FILE* out = nullptr;
  std::vector<int> linesAtRead;

  // Handing out one byte per call keeps stdio from reading ahead, so each call happens just when
  // the menu wants another character, and the line count noted then is exact. Returning 0 signals
  // the end of the input.
  static ssize_t readOne(void* cookie, char* buf, size_t) {
    auto* self = static_cast<MenuConsole*>(cookie);
    if (self->pos >= self->input.size()) return 0;
    // A memory stream brings outText and outSize up to date only when it is flushed or closed.
    std::fflush(self->out);
    self->linesAtRead.push_back(self->lines());
    buf[0] = self->input[self->pos++];
    return 1;
  }
  int lines() const {
    int n = 0;
    for (size_t i = 0; i < outSize; ++i) n += outText[i] == '\n';
    return n;
  }
};

TEST_F(VidTest, MenuPagesByTwentyAndRepeatsThePromptUntilAnIndexIsValid) {
  for (int i = 0; i < 45; ++i) addMode(("mode " + std::to_string(i)).c_str(), 320, 200, 16, i);
  MenuConsole console;
  console.input = "kk45\n-1\nabc\n7x\n0\n";
  console.out = open_memstream(&console.outText, &console.outSize);
  cookie_io_functions_t io{MenuConsole::readOne, nullptr, nullptr, nullptr};
  FILE* in = fopencookie(&console, "r", io);
  VidMode* chosen = Vid_SelectModeFrom(in, console.out);
  std::fclose(in);
  // Closing the stream completes the text and its size, but the buffer still belongs to the caller
  // and is freed after it has been copied.
  std::fclose(console.out);
  std::string out(console.outText, console.outSize);
  std::free(console.outText);

  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen, vidList);  // 0 is the most recently registered mode
  EXPECT_STREQ(chosen->name, "mode 44");
  ASSERT_GE(console.linesAtRead.size(), 3u);
  EXPECT_EQ(console.linesAtRead[0], 20);  // the key waits come after lines 20 and 40
  EXPECT_EQ(console.linesAtRead[1], 40);
  EXPECT_EQ(console.linesAtRead[2], 45);
  std::string prompt = "Select Mode (0-44):";
  int prompts = 0;
  for (size_t at = out.find(prompt); at != std::string::npos; at = out.find(prompt, at + 1)) ++prompts;
  EXPECT_EQ(prompts, 5);  // 45, -1, abc and 7x are refused
  // Position 0 makes this a prefix test: the listing must begin with the newest mode.
  EXPECT_EQ(out.rfind("0 : mode 44\n", 0), 0u);
  EXPECT_NE(out.find("44 : mode 0\n"), std::string::npos);
}

TEST_F(VidTest, MenuWithoutModesChoosesNothing) {
  FILE* in = fmemopen(const_cast<char*>("0\n"), 2, "r");
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(Vid_SelectModeFrom(in, out), nullptr);
  std::fclose(in);
  std::fclose(out);
  // With an empty list not even the prompt is written.
  EXPECT_EQ(size, 0u);
  std::free(text);
}

TEST_F(VidTest, SetModeInstallsADefaultFrameAndRefusesFramesOfAnotherSize) {
  EXPECT_FALSE(Vid_SetMode(nullptr));
  addMode("vga", 640, 480, 16, 1);
  ASSERT_TRUE(Vid_SetMode(vidList));
  EXPECT_EQ(vid_currMode, vidList);
  EXPECT_EQ(Vid_ShowBuff, present);
  ASSERT_NE(defaultBuffer, nullptr);
  EXPECT_EQ(vid_bitmap, defaultBuffer);
  EXPECT_EQ(vid_buffer, defaultBuffer->data);

  // The null pixels do not matter, because the size already rules this frame out.
  Bitmap small{320, 200, 2, 640, 128000, nullptr};
  EXPECT_FALSE(Vid_SetBuffer(&small));
  EXPECT_EQ(vid_bitmap, defaultBuffer);
  // The pixel pointer only has to be some address other than null; nothing is presented from it in
  // this test.
  Bitmap right{640, 480, 2, 1280, 614400, reinterpret_cast<char*>(&small)};
  EXPECT_TRUE(Vid_SetBuffer(&right));
  EXPECT_EQ(vid_buffer, right.data);
  EXPECT_TRUE(Vid_SetBuffer(nullptr));
  EXPECT_EQ(vid_bitmap, nullptr);
  EXPECT_EQ(vid_buffer, nullptr);
}

TEST_F(VidTest, ClearModeForgetsTheModeAndReleasesItsDefaultFrame) {
  addMode("vga", 640, 480, 16, 1);
  // Installed after addMode, so the list entry is not in the ledger and the blocks of the default
  // frame are the only ones it sees. That is what lets it be empty after Vid_ClearMode.
  HeapLedger::install();
  ASSERT_TRUE(Vid_SetMode(vidList));
  ASSERT_FALSE(HeapLedger::live.empty());
  Vid_ClearMode();
  EXPECT_EQ(vid_currMode, nullptr);
  EXPECT_EQ(vid_bitmap, nullptr) << "the frame stayed installed";
  EXPECT_EQ(vid_buffer, nullptr);
  EXPECT_EQ(defaultBuffer, nullptr);
  EXPECT_TRUE(HeapLedger::live.empty()) << "the default frame was not released";
  Vid_ClearMode();  // nothing left to release
  ASSERT_NE(vidList, nullptr);  // the modes stay registered
  EXPECT_STREQ(vidList->name, "vga");
  EXPECT_EQ(vidList->next, nullptr);
}

TEST_F(VidTest, SetModeWhoseDriverFailsKeepsTheModeCurrentAndReportsFalse) {
  addMode("broken", 320, 200, 16, 1, setFails);
  EXPECT_FALSE(Vid_SetMode(vidList));
  // The mode stays current despite the failure, so callers must go by the return value and not by
  // vid_currMode.
  EXPECT_EQ(vid_currMode, vidList);
  EXPECT_EQ(defaultBuffer, nullptr);
}

TEST_F(VidTest, CreateBitmapTakesItsDepthFromTheCurrentMode) {
  struct Case { int bpp; int32_t pixel, row, image; };
  // 15 bits round up to 2 bytes per pixel. At 24 bits a row is 320 * 3 = 960 bytes and the image
  // 960 * 200 = 192000.
  for (Case c : {Case{15, 2, 640, 128000}, Case{16, 2, 640, 128000}, Case{24, 3, 960, 192000}}) {
    addMode("m", 320, 200, c.bpp, c.bpp);
    // Assigned directly, since CreateBitmap looks only at the current mode; no driver is called
    // and no default frame is made.
    vid_currMode = vidList;
    Bitmap* b = CreateBitmap(320, 200);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 320);
    EXPECT_EQ(b->height, 200);
    EXPECT_EQ(b->bytesPerPixel, c.pixel) << c.bpp;
    EXPECT_EQ(b->bytesPerRow, c.row) << c.bpp;
    EXPECT_EQ(b->bytesPerImage, c.image) << c.bpp;
    b->data[c.image - 1] = 1;  // the whole image is there
    DestroyBitmap(b);
  }
  vid_currMode = nullptr;
}

TEST_F(VidTest, CreateBitmapReleasesWhatItGotWhenAnAllocationFails) {
  addMode("m", 320, 200, 16, 1);
  vid_currMode = vidList;
  static int calls;
  calls = 0;
  // The first request is for the descriptor and is granted; the second, for the pixels, is
  // refused.
  Sys_Malloc = [](size_t n) -> void* { return ++calls == 2 ? nullptr : std::malloc(n); };
  EXPECT_EQ(CreateBitmap(320, 200), nullptr);  // the pixels fail; the descriptor goes again
  Sys_Malloc = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(CreateBitmap(320, 200), nullptr);
  Sys_Malloc = std::malloc;
  vid_currMode = nullptr;
}

TEST_F(VidTest, CreateBitmapRefusesSizesThatDoNotFit) {
  // Sizes whose byte counts do not fit the descriptor's 32-bit fields, or that are negative (two
  // negative dimensions make a positive product), are refused before anything is allocated; the
  // largest image that fits is asked for in full.
  struct Case { int bpp, width, height; bool fits; };
  addMode("hicolor", 320, 200, 16, 1);
  addMode("true colour", 320, 200, 24, 2);
  // The limit is 2147483647. At 2 bytes, a width of 1 << 30 gives a row of 2147483648, one too
  // many even when the height is 0, while one pixel less gives 2147483646. At 3 bytes, 715827882
  // rows also give 2147483646, and one more gives 2147483649.
  for (Case c : {Case{16, -320, -200, false}, Case{16, -1, 200, false}, Case{16, 320, -1, false},
                 Case{16, 65536, 65536, false}, Case{24, 65536, 65536, false},
                 Case{16, 1 << 30, 1, false}, Case{16, 1 << 30, 0, false}, Case{16, (1 << 30) - 1, 1, true},
                 Case{24, 1, 715827883, false}, Case{24, 1, 715827882, true}}) {
    vid_currMode = Vid_SelectMode(320, 200, c.bpp);
    static std::vector<size_t> asked;
    asked.clear();
    HeapLedger::install([](size_t n) {
      asked.push_back(n);
      // The descriptor itself is granted, so the empty ledger below also proves that it is
      // released when the pixels fail.
      return n > sizeof(Bitmap);  // the pixels are refused, so nothing big is ever made
    });
    EXPECT_EQ(CreateBitmap(c.width, c.height), nullptr);
    std::vector<size_t> expected;
    // A size that does not fit must cause no request at all, so the expected list stays empty.
    if (c.fits) expected = {sizeof(Bitmap), size_t(2147483646)};
    EXPECT_EQ(asked, expected) << c.bpp << " bits, " << c.width << " x " << c.height
                               << (c.fits ? " fits" : " does not fit");
    EXPECT_TRUE(HeapLedger::live.empty());
  }
  vid_currMode = nullptr;
}

TEST_F(VidTest, ExtraInfoIsAHeapCopyOrAReportedFailure) {
  const char info[] = "driver data";
  char* copy = static_cast<char*>(Vid_SetExtraInfo(info, sizeof info));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, info);
  EXPECT_STREQ(copy, info);
  // Sys_Malloc is std::malloc at this point, so std::free is the matching release.
  std::free(copy);
  Sys_Malloc = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(Vid_SetExtraInfo(info, sizeof info), nullptr);
  Sys_Malloc = std::malloc;
  EXPECT_STREQ(Sys_LastError(), "Vid_SetExtraInfo(): Out of memory");
}

using VidDeathTest = VidTest;

TEST_F(VidDeathTest, AssertionsEndTheProgramThroughTheAbortSignal) {
  // The statement runs in a child process, so the abort does not end the test run. No mode is
  // current, which is what CreateBitmap asserts. The pattern accepts any line number, so edits to
  // the library do not break it.
  EXPECT_EXIT(CreateBitmap(320, 200), ::testing::KilledBySignal(SIGABRT),
              "^Assertion failed at dosvid/v_bitmap line [0-9]+: vid_currMode != NULL\n$");
  EXPECT_EXIT(DestroyBitmap(nullptr), ::testing::KilledBySignal(SIGABRT),
              "^Assertion failed at dosvid/v_bitmap line [0-9]+: bitmap != NULL\n$");
}

TEST_F(VidTest, ShutdownBeforeAnyModeRestoresTextMode) {
  RealModeRegs regs{};
  regs.set_ax(0x0013);  // some other BIOS mode
  ASSERT_TRUE(Sys_RealModeInt(&regs, 0x10, nullptr, 0));
  ASSERT_EQ(card->biosMode(), 0x13);
  Vid_Shutdown();
  // Vid_Init never ran, so savedInitialVideoMode still has its starting value 3.
  EXPECT_EQ(card->biosMode(), 3);
}

TEST_F(VidTest, ShutdownForgetsTheModeAndRestoresTheModeFoundAtInit) {
  RealModeRegs regs{};
  // Mode 1 differs from the default of 3, so the final check can tell a restored mode from the
  // fallback.
  regs.set_ax(0x0001);
  ASSERT_TRUE(Sys_RealModeInt(&regs, 0x10, nullptr, 0));
  Vid_Init();
  EXPECT_EQ(savedInitialVideoMode, 1);
  ASSERT_TRUE(Vid_SetMode(Vid_SelectMode(320, 200, 16)));
  EXPECT_NE(card->vbeMode(), nullptr);
  Vid_Shutdown();
  EXPECT_EQ(vidList, nullptr);
  EXPECT_EQ(vid_currMode, nullptr);
  EXPECT_EQ(vid_bitmap, nullptr);
  EXPECT_EQ(defaultBuffer, nullptr);
  EXPECT_EQ(card->vbeMode(), nullptr);
  EXPECT_EQ(card->biosMode(), 1);
}

}  // namespace
