// The VESA driver on the emulated card: which modes are registered, the linear and banked paths, and
// the banked copies window by window.
#include <cstdint>
#include <string>
#include <vector>

#include "card_fixture.h"

namespace {

using pc::VideoModeSpec;

// Runs the VESA driver against emulated cards whose profiles differ in modes, VBE version, window
// attributes and linear support. The usual path is to start a card, let Vid_Init query it and
// register its modes, set a mode, install a patterned frame and call Vid_ShowBuff; the test then
// compares video memory and the recorded window moves with the expected ones. The driver keeps its
// state in globals, so a test that loops over several cards calls TearDown itself before it starts
// the next. Faults are queued right before the step they should hit.
std::vector<std::string> registeredNames() {
  std::vector<std::string> names;
  for (VidMode* m = vidList; m; m = m->next) names.push_back(m->name);
  return names;
}

// A frame of the current mode's size whose bytes all differ from their neighbours.
std::vector<char> patternFrame(size_t bytes) {
  std::vector<char> frame(bytes);
  // Neighbouring bytes differ by 7 or 8. The i / 251 term keeps the pattern from repeating every
  // 256 bytes: bytes 65536 apart differ by 261 or 262, which is 5 or 6 modulo 256, so a copy that
  // lands in the wrong 64 KB bank is noticed.
  for (size_t i = 0; i < bytes; ++i) frame[i] = char(i * 7 + i / 251);
  return frame;
}

// Has no SetUp of its own, so each test picks its card. bitmap_ points into the storage of frame_,
// so whenever frame_ is replaced, bitmap_ must be rebuilt and installed again before the next
// present.
class VesaTest : public CardTest {
 protected:
  // Sets the mode w x h x bpp and installs a patterned frame; the frame stays alive in frame_.
  void setAndInstall(int w, int h, int bpp) {
    Vid_Init();
    VidMode* mode = Vid_SelectMode(w, h, bpp);
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(Vid_SetMode(mode));
    // Adding 7 before the division rounds 15 bits up to 2 bytes, so a 320x200 frame takes 128000
    // bytes at 15 as well as at 16 bits.
    size_t bytes = size_t(w) * h * ((bpp + 7) / 8);
    frame_ = patternFrame(bytes);
    bitmap_ = Bitmap{w, h, (bpp + 7) / 8, w * ((bpp + 7) / 8), int32_t(bytes), frame_.data()};
    ASSERT_TRUE(Vid_SetBuffer(&bitmap_));
  }
  // The pitch is the distance in bytes between scan lines in video memory and may exceed the
  // frame's row. Only the visible part of each line is compared, so bytes after it need a check of
  // their own.
  bool videoMemoryHoldsFrame(uint32_t pitch) const {
    const std::vector<uint8_t>& vram = card->videoMemory();
    size_t row = size_t(bitmap_.bytesPerRow);
    for (int y = 0; y < bitmap_.height; ++y) {
      if (std::memcmp(vram.data() + size_t(y) * pitch, frame_.data() + y * row, row) != 0) return false;
    }
    return true;
  }
  // Window positions in the order in which they were recorded, in the card's granularity units
  // rather than in bytes.
  std::vector<uint16_t> positions() const {
    std::vector<uint16_t> p;
    for (auto move : card->windowMoves()) p.push_back(move.position);
    return p;
  }

  std::vector<char> frame_;
  Bitmap bitmap_{};
};

TEST_F(VesaTest, RegistersOnlySupportedDirectColourModesNewestFirst) {
  pc::VideoCardProfile p = profileWith({
      {0x10D, 320, 200, 15},
      {0x10E, 320, 200, 16},
      {0x101, 640, 480, 8, 1, 4},                 // 8 bits
      {0x120, 640, 480, 16, 4, 3},                 // planar
      {0x108, 80, 60, 16, 1, 0, false},            // text
      {0x121, 800, 600, 16, 1, 6, true, false},    // not supported
      {0x117, 1024, 768, 16},                      // its query fails
      {0x11A, 1280, 1024, 16},
  });
  p.failingQueries = {0x117};
  start(p);
  Vid_Init();
  // The expected order is the reverse of the profile's, because new modes go to the head of the
  // list. The first name would have 21 characters and is cut to 20, which drops its last p.
  EXPECT_EQ(registeredNames(),
            (std::vector<std::string>{"VESA 1280x1024 16 bp", "VESA 320x200 16 bpp", "VESA 320x200 15 bpp"}));
  ASSERT_NE(Vid_SelectMode(320, 200, 16), nullptr);
  EXPECT_EQ(Vid_SelectMode(320, 200, 16)->modeNumber, 0x10E);
  EXPECT_EQ(Vid_SelectMode(320, 200, 15)->modeNumber, 0x10D);
  // Each mode owns a copy of its mode information.
  auto* info = static_cast<VesaModeInfo*>(Vid_SelectMode(1280, 1024, 16)->extraInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->XResolution, 1280);
  // 1280 pixels of 2 bytes each.
  EXPECT_EQ(info->bytesPerScanLine, 2560);
}

TEST_F(VesaTest, ReadsTheModeListAndNameThatTheBiosPutIntoTheQueryBlock) {
  start("vbe2");  // a VBE 2.0 BIOS writes both into the caller's block, which the mode queries reuse
  testing::internal::CaptureStdout();
  Vid_Init();
  std::string out = testing::internal::GetCapturedStdout();
  // Comparing the whole output also pins the order of the two lines and that nothing else is
  // printed.
  EXPECT_EQ(out, "Vesa_Init(): VESA version 2.0 found.\nVideo Card Found: zelvo emulated VGA\n");
  EXPECT_EQ(registeredNames(),
            (std::vector<std::string>{"VESA 800x600 16 bpp", "VESA 800x600 15 bpp", "VESA 640x480 16 bpp",
                                      "VESA 640x480 15 bpp", "VESA 320x200 16 bpp", "VESA 320x200 15 bpp"}));
  EXPECT_EQ(Sys_LastError(), nullptr);
}

TEST_F(VesaTest, VersionTestPassesOneTwoAndRefusesOneOne) {
  struct Case { uint8_t major, minor; bool accepted; };
  for (Case c : {Case{1, 1, false}, Case{1, 2, true}, Case{3, 0, true}}) {
    pc::VideoCardProfile p = profileWith({{0x10E, 320, 200, 16}});
    p.versionMajor = c.major;
    p.versionMinor = c.minor;
    // Linear frame buffers came with VBE 2.0, so the older versions are given a card without one.
    p.linear = c.major >= 2;
    start(p);
    testing::internal::CaptureStdout();
    Vid_Init();
    std::string out = testing::internal::GetCapturedStdout();
    std::string line = "Vesa_Init(): VESA version " + std::to_string(c.major) + "." +
                       std::to_string(c.minor) + " found.\n";
    // Searching backwards from position 0 makes this a test for a prefix, as an accepted card
    // prints further text after the version. The version line is expected for a refused card as
    // well.
    EXPECT_EQ(out.rfind(line, 0), 0u) << out;
    EXPECT_EQ(vidList != nullptr, c.accepted) << int(c.major) << "." << int(c.minor);
    if (!c.accepted) {
      EXPECT_STREQ(Sys_LastError(), "Vesa_Init(): VESA version must be 1.2 or greater\n");
    }
    // The framework calls TearDown once more after the loop; that call finds no machine and has
    // nothing left to do.
    TearDown();
  }
}

TEST_F(VesaTest, BiosWithoutVbeRegistersNothingAndSaysSo) {
  // A BIOS that leaves the signature as it was, and one that writes "VESA" but answers a failure.
  pc::VideoCardProfile failing;
  pc::videoCardProfile("vbe2", &failing);
  failing.controllerFails = true;
  // Both kinds of BIOS must end in the same message, so the signature alone is not enough to count
  // as VESA.
  for (bool signed_ : {false, true}) {
    if (signed_) {
      start(failing);
    } else {
      start("novbe");
    }
    Vid_Init();
    EXPECT_EQ(vidList, nullptr) << (signed_ ? "a failure status" : "no signature") << " registers modes";
    EXPECT_STREQ(Sys_LastError(), "Vesa_Init(): No VESA detected.\n") << signed_;
    TearDown();
  }
}

TEST_F(VesaTest, FailedControllerQueryRegistersNothing) {
  start("vbe2");
  machine->failNext(pc::Machine::Service::DosAlloc);
  Vid_Init();  // the block for 0x0F is not needed; the one of the controller query fails
  EXPECT_EQ(vidList, nullptr);
}

TEST_F(VesaTest, RefusedNearPointersRegisterNothing) {
  start("vbe2");
  machine->failNext(pc::Machine::Service::NearPointers);
  Vid_Init();
  EXPECT_EQ(vidList, nullptr);
  EXPECT_STREQ(Sys_LastError(), "Sys_DisableProtection(): Can't get near pointers");
}

TEST_F(VesaTest, LinearPathRequestsBit14AndCopiesTheFrameInOneBlock) {
  start("vbe2");
  setAndInstall(320, 200, 16);
  ASSERT_NE(card->vbeMode(), nullptr);
  EXPECT_EQ(card->vbeMode()->number, 0x10E);
  EXPECT_TRUE(card->linearActive());
  EXPECT_EQ(Vid_ShowBuff, Vesa_CopyBufferToLinear);
  // A descriptor of -1 means that none is held.
  EXPECT_NE(linearBuffer_ds, -1);
  Vid_ShowBuff();
  // 320 pixels of 2 bytes make a pitch of 640, equal to the frame's row, so the image lies in
  // video memory without gaps.
  EXPECT_TRUE(videoMemoryHoldsFrame(640));
  EXPECT_TRUE(card->windowMoves().empty());
  EXPECT_EQ(card->framesShown(), 1u);
}

TEST_F(VesaTest, WithoutADescriptorForTheLinearBufferTheModeIsBankedForGood) {
  start("vbe2");
  Vid_Init();
  VidMode* mode = Vid_SelectMode(320, 200, 16);
  // Only one request is refused: the linear buffer's. The banked window then gets its descriptor,
  // so the mode set still succeeds.
  machine->failNext(pc::Machine::Service::AllocDescriptor);
  ASSERT_TRUE(Vid_SetMode(mode));
  EXPECT_FALSE(card->linearActive());
  EXPECT_EQ(Vid_ShowBuff, Vesa_CopyBufferToBanked);
  // Bit 0x80 of the mode attributes announces a linear frame buffer. It is cleared in the mode's
  // own copy of the information, which is why the second Vid_SetMode below stays banked although a
  // descriptor could be had by then.
  EXPECT_EQ(static_cast<VesaModeInfo*>(mode->extraInfo)->modeAttributes & 0x80, 0);
  Vid_ClearMode();
  ASSERT_TRUE(Vid_SetMode(mode));
  EXPECT_FALSE(card->linearActive());
}

TEST_F(VesaTest, UnmappableLinearBufferFailsTheModeSet) {
  start("vbe2");
  Vid_Init();
  // Unlike a refused descriptor, a failed mapping does not lead to the banked path; the whole mode
  // set fails and no VBE mode is active.
  machine->failNext(pc::Machine::Service::MapPhysical);
  EXPECT_FALSE(Vid_SetMode(Vid_SelectMode(320, 200, 16)));
  EXPECT_EQ(card->vbeMode(), nullptr);
}

TEST_F(VesaTest, BankedCopiesMoveTheWindowByBankInGranularityUnits) {
  pc::VideoCardProfile windowB;
  pc::videoCardProfile("vbe12-4k", &windowB);
  // Window A gets no attributes at all, while B's value 7 means present, readable and writable.
  // The driver must then both pick window B and name it in each move.
  windowB.winAAttributes = 0;
  windowB.winBAttributes = 7;
  struct Case { pc::VideoCardProfile card; int w, h; std::vector<uint16_t> positions; int window; };
  auto named = [](const char* name) {
    pc::VideoCardProfile p;
    pc::videoCardProfile(name, &p);
    return p;
  };
  // A 320x200 frame of 128000 bytes spans two 64 KB banks, and a 640x480 frame of 614400 bytes
  // spans ten. Positions count in granularity units: where these equal the window size, bank 1 is
  // position 1, and where sixteen of them fill a window, it is position 16.
  for (const Case& c : {Case{named("vbe12"), 320, 200, {0, 1}, 0}, Case{named("vbe12-4k"), 320, 200, {0, 16}, 0},
                        Case{named("vbe2-banked"), 640, 480, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
                        Case{windowB, 320, 200, {0, 16}, 1}}) {
    std::string what = c.card.name + (c.window ? " with window B only" : "");
    start(c.card);
    setAndInstall(c.w, c.h, 16);
    EXPECT_FALSE(card->linearActive());
    EXPECT_EQ(Vid_ShowBuff, Vesa_CopyBufferToBanked);
    Vid_ShowBuff();
    EXPECT_EQ(positions(), c.positions) << what;
    for (auto move : card->windowMoves()) EXPECT_EQ(move.window, c.window) << what;
    EXPECT_TRUE(videoMemoryHoldsFrame(uint32_t(c.w) * 2)) << what;
    EXPECT_EQ(card->framesShown(), 1u) << what;
    TearDown();
  }
}

TEST_F(VesaTest, SelectingABankAsksTheBiosOnlyWhenTheBankChanges) {
  start("vbe12");
  setAndInstall(320, 200, 16);
  // Setting the mode and installing a frame must not move the window, or the positions checked
  // below would start with extra entries.
  ASSERT_TRUE(card->windowMoves().empty());
  Vesa_SetWriteWindow(0);  // no bank was set yet: bank 0 is selected explicitly
  Vesa_SetWriteWindow(0);
  Vesa_SetWriteWindow(1);
  Vesa_SetWriteWindow(1);
  EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 1})) << "the BIOS is asked again for the bank it shows";
  // Changing the global takes effect without a new mode set. With granularity equal to the window
  // size one bank is one position, so bank 3 is requested as 3.
  currModeInfo.winGranularity = 0;  // taken as the window size
  Vesa_SetWriteWindow(3);
  EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 1, 3}));
}

TEST_F(VesaTest, NextBankedFrameStartsFromBankZeroAgain) {
  start("vbe12");
  setAndInstall(320, 200, 16);
  Vid_ShowBuff();
  Vid_ShowBuff();
  // The first frame leaves the window on bank 1, so the second has to ask for bank 0 again;
  // otherwise its first 64 KB would land in the second bank.
  EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 1, 0, 1}));
  EXPECT_EQ(card->framesShown(), 2u);
}

TEST_F(VesaTest, LastBankOfA640x480FrameHoldsTheRest) {
  start("vbe2-banked");
  setAndInstall(640, 480, 16);
  // This has to be a copy, since the reference taken after the present sees the changed memory.
  std::vector<uint8_t> before = card->videoMemory();
  Vid_ShowBuff();
  const std::vector<uint8_t>& vram = card->videoMemory();
  // Nine full banks of 65536 bytes and 24576 bytes in the tenth; nothing beyond.
  EXPECT_EQ(std::memcmp(vram.data() + 9 * 65536, frame_.data() + 9 * 65536, 24576), 0);
  // Offset 614400, which is 640 * 480 * 2, is the first byte after the frame.
  EXPECT_EQ(vram[614400], before[614400]);
}

TEST_F(VesaTest, ScanLinesLongerThanTheFrameRowAreFilledRowByRow) {
  for (bool linear : {true, false}) {
    pc::VideoCardProfile p = profileWith({{0x10E, 320, 200, 16, 1, 6, true, true, 1024}});
    p.linear = linear;
    start(p);
    setAndInstall(320, 200, 16);
    Vid_ShowBuff();
    EXPECT_TRUE(videoMemoryHoldsFrame(1024)) << linear;
    const std::vector<uint8_t>& vram = card->videoMemory();
    EXPECT_EQ(vram[640], 0) << linear;  // the rest of each scan line is left alone
    EXPECT_EQ(vram[1023], 0) << linear;
    pc::ScreenImage shown = card->screenImage();
    EXPECT_EQ(shown.width, 320);
    EXPECT_EQ(card->framesShown(), 1u) << linear;
    TearDown();
  }
}

TEST_F(VesaTest, NoWriteWindowOrARefusedModeSetFails) {
  pc::VideoCardProfile noWindow = profileWith({{0x10E, 320, 200, 16}});
  noWindow.linear = false;
  noWindow.winAAttributes = 0;
  start(noWindow);
  Vid_Init();
  EXPECT_FALSE(Vid_SetMode(Vid_SelectMode(320, 200, 16)));
  EXPECT_EQ(writeWin, none);
  // The missing window is noticed before the BIOS is asked to set the mode, so the card's screen
  // is not touched.
  EXPECT_EQ(card->modeSets(), 0);
  TearDown();

  // The set-mode call is refused on either path: false, and the path's present function stays.
  for (bool linear : {true, false}) {
    pc::VideoCardProfile refused = profileWith({{0x10E, 320, 200, 16}});
    refused.linear = linear;
    refused.failingModes = {0x10E};
    start(refused);
    Vid_Init();
    EXPECT_FALSE(Vid_SetMode(Vid_SelectMode(320, 200, 16))) << (linear ? "linear" : "banked");
    EXPECT_EQ(card->vbeMode(), nullptr);
    EXPECT_EQ(Vid_ShowBuff, linear ? Vesa_CopyBufferToLinear : Vesa_CopyBufferToBanked) << linear;
    TearDown();
  }
}

TEST_F(VesaTest, WithoutADescriptorForTheBankedWindowTheModeSetFails) {
  // A banked card whose one descriptor is refused, and a linear card that is refused both.
  struct Case { const char* profile; int refusals; };
  // The linear card needs two refusals because it falls back to the banked window after the first;
  // with one it would succeed.
  for (Case c : {Case{"vbe12", 1}, Case{"vbe2", 2}}) {
    start(c.profile);
    Vid_Init();
    machine->failNext(pc::Machine::Service::AllocDescriptor, c.refusals);
    EXPECT_FALSE(Vid_SetMode(Vid_SelectMode(320, 200, 16))) << c.profile;
    EXPECT_EQ(card->modeSets(), 0) << c.profile << ": the BIOS was asked to set the mode";
    EXPECT_EQ(bankedBuffer_ds, -1) << c.profile;
    EXPECT_EQ(linearBuffer_ds, -1) << c.profile;
    TearDown();
  }
}

// The descriptors that the host can still hand out (each is given back at once).
int freeDescriptors() {
  std::vector<int> taken;
  // Takes descriptors until the host answers -1, so the count is its whole remaining supply.
  // Comparing two counts shows whether a descriptor was kept in between.
  for (int d; (d = dpmi_alloc_descriptor()) != -1;) taken.push_back(d);
  for (int d : taken) dpmi_free_descriptor(d);
  return int(taken.size());
}

TEST_F(VesaTest, SecondModeSetReplacesTheFirstModesFrameAndDescriptor) {
  for (const char* profile : {"vbe2", "vbe12"}) {
    start(profile);
    // Installed before Vid_Init runs, so the ledger also holds the registered modes. They stay the
    // same across both mode sets, and a higher count afterwards means an extra frame.
    HeapLedger::install();
    setAndInstall(640, 480, 16);
    size_t blocksAfterFirst = HeapLedger::live.size();
    // Counted while the first mode holds its descriptor. The second mode needs one as well, so the
    // number stays equal only if the first was given back.
    int freeAfterFirst = freeDescriptors();
    ASSERT_TRUE(Vid_SetMode(Vid_SelectMode(320, 200, 16))) << profile;
    EXPECT_EQ(freeDescriptors(), freeAfterFirst) << profile << ": the first mode's descriptor was kept";
    EXPECT_EQ(HeapLedger::live.size(), blocksAfterFirst) << profile << ": the first default frame was kept";
    ASSERT_NE(defaultBuffer, nullptr);
    EXPECT_EQ(vid_bitmap, defaultBuffer) << profile << ": the user frame of the first mode stayed installed";
    EXPECT_EQ(defaultBuffer->width, 320);
    EXPECT_EQ(defaultBuffer->height, 200);
    EXPECT_EQ(card->vbeMode()->number, 0x10E);
    // The old pattern was made for 640x480; a new one of 320 * 200 * 2 = 128000 bytes is needed
    // for the comparison.
    frame_ = patternFrame(128000);
    bitmap_ = Bitmap{320, 200, 2, 640, 128000, frame_.data()};
    ASSERT_TRUE(Vid_SetBuffer(&bitmap_));
    Vid_ShowBuff();
    EXPECT_TRUE(videoMemoryHoldsFrame(640)) << profile;
    // Nothing was presented in the first mode, so this is the only frame shown.
    EXPECT_EQ(card->framesShown(), 1u) << profile;
    TearDown();
  }
}

TEST_F(VesaTest, FailedModeSetLeavesNoFrameOfTheEarlierModeInstalled) {
  // A 640x480 frame is installed; setting 320x200 then fails because its default frame cannot be
  // made, or because the BIOS refuses it. The big frame must not reach the small mode's memory.
  for (bool biosRefuses : {false, true}) {
    pc::VideoCardProfile p = profileWith({{0x10E, 320, 200, 16}, {0x111, 640, 480, 16}});
    if (biosRefuses) p.failingModes = {0x10E};
    start(p);
    setAndInstall(640, 480, 16);
    // Installed only after the first mode is up, so that the refusal hits the second mode's
    // default frame and nothing before it. Blocks made earlier can still be released: erasing an
    // unknown pointer from the ledger does nothing, and free follows.
    if (!biosRefuses) HeapLedger::install([](size_t) { return true; });
    EXPECT_FALSE(Vid_SetMode(Vid_SelectMode(320, 200, 16))) << biosRefuses;
    HeapLedger::refuse = nullptr;
    ASSERT_EQ(vid_bitmap, nullptr) << (biosRefuses ? "refused set" : "no default frame")
                                   << ": the 640x480 frame stayed installed";
    EXPECT_EQ(vid_buffer, nullptr);
    Vid_ShowBuff();  // presents nothing
    EXPECT_EQ(card->framesShown(), 0u) << biosRefuses;
    TearDown();
  }
}

TEST_F(VesaTest, WindowChoiceFollowsTheWindowAttributes) {
  struct Case { uint8_t a, b; Vesa_WinNumEnum write, read; };
  // Keep the case without any window last. No machine is started here, so TearDown skips the
  // library reset, and this case leaves writeWin and readWin at none, as the reset would.
  for (Case c : {Case{7, 0, winA, winA}, Case{3, 5, winA, winA}, Case{0, 7, winB, winB},
                 Case{4, 2, winA, winB}, Case{2, 4, winB, winA}, Case{0, 0, none, none}}) {
    VesaModeInfo info{};
    info.winAAttributes = c.a;
    info.winBAttributes = c.b;
    // The result depends on the write window: without one the call returns false.
    EXPECT_EQ(Vesa_SetWindowNum(&info), c.write != none);
    EXPECT_EQ(writeWin, c.write) << int(c.a) << " " << int(c.b);
    EXPECT_EQ(readWin, c.read) << int(c.a) << " " << int(c.b);
  }
}

TEST_F(VesaTest, SetModeWithoutModeInformationIsReported) {
  start("vbe2");
  // Called directly rather than through Vid_SetMode, so no mode has been chosen and there is no
  // mode information to work with.
  EXPECT_FALSE(Vesa_SetMode());
  EXPECT_STREQ(Sys_LastError(), "Vesa_SetMode() : Invalid mode or mode not specified.");
}

TEST_F(VesaTest, RegistrationSurvivesAllocationFailures) {
  start("vbe2");  // lists 320x200, 640x480 and 800x600, each with 15 and then 16 bits
  // The card's name, the second copy of mode information (320x200x16's) and the fourth list entry
  // (800x600x15's, as 320x200x16 made none) cannot be had: those two modes are lost, the other four
  // are registered, and nothing leaks.
  static int infoCopies, entries;
  // Static, so that the lambda can count without a capture; they are therefore set back to zero by
  // hand.
  infoCopies = entries = 0;
  HeapLedger::install([](size_t n) {
    if (n == sizeof(VesaModeInfo)) return ++infoCopies == 2;
    if (n == sizeof(VidMode)) return ++entries == 4;
    // True means refuse, so requests of other sizes fail, the copy of the card's name among them.
    // That is why an empty name is printed below.
    return true;
  });
  testing::internal::CaptureStdout();
  Vid_Init();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Video Card Found: \n"), std::string::npos) << out;
  EXPECT_EQ(registeredNames(),
            (std::vector<std::string>{"VESA 800x600 16 bpp", "VESA 640x480 16 bpp", "VESA 640x480 15 bpp",
                                      "VESA 320x200 15 bpp"}))
      << "a failed allocation must lose only its own mode";
  for (VidMode* m = vidList; m; m = m->next) {
    ASSERT_NE(m->extraInfo, nullptr) << m->name;
    EXPECT_EQ(static_cast<VesaModeInfo*>(m->extraInfo)->XResolution, m->width) << m->name;
  }
  // The list entry is refused after the information copy, yet the message of the failed copy is
  // still the one reported.
  EXPECT_STREQ(Sys_LastError(), "Vid_SetExtraInfo(): Out of memory");
  // Called here rather than left to TearDown so that the ledger can be checked afterwards. The
  // information copy of 800x600x15, whose list entry failed, must be gone as well.
  Vid_Shutdown();
  EXPECT_TRUE(HeapLedger::live.empty()) << HeapLedger::live.size() << " blocks outlived Vid_Shutdown";
}

}  // namespace
