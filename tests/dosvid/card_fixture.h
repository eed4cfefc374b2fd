// card_fixture.h: a machine with an emulated video card of the test's choosing, and a clean video mode
// library around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "dosvid/s_dpmi.h"
#include "dosvid/sys.h"
#include "dosvid/v_vesa.h"
#include "dosvid/v_vid.h"
#include "platform/machine.h"
#include "platform/vesa.h"

// Puts every global of the library back to its state at program start.
inline void resetVideoLibrary() {
  Vid_Shutdown();
  savedInitialVideoMode = 3;
  Sys_EnableProtection();
  for (SegInfo& s : seginfo) {
    if (s.paragraphs) dpmi_dos_free(s.selector);
  }
  std::memset(seginfo, 0, sizeof seginfo);
  firstTime = true;
  std::free(Vesa_OEMString);
  Vesa_OEMString = nullptr;
  vesaVersion = 0;
  writeWin = readWin = none;
  curbank = -1;
  Sys_ClearError();
  Sys_Malloc = std::malloc;
}

class CardTest : public ::testing::Test {
 protected:
  void start(const pc::VideoCardProfile& profile) {
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::None;
    machine = std::make_unique<pc::Machine>(config);
    machine->makeCurrent();
    card = std::make_unique<pc::VideoCard>(*machine, profile, nullptr);
  }
  void start(const char* name) {
    pc::VideoCardProfile profile;
    ASSERT_TRUE(pc::videoCardProfile(name, &profile));
    start(profile);
  }
  static pc::VideoCardProfile profileWith(std::vector<pc::VideoModeSpec> modes) {
    pc::VideoCardProfile profile;
    pc::videoCardProfile("vbe2", &profile);
    profile.modes = std::move(modes);
    return profile;
  }
  void TearDown() override {
    if (machine) resetVideoLibrary();
    card.reset();
    machine.reset();
  }

  pc::Config config;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::VideoCard> card;
};
