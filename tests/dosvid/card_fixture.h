// card_fixture.h: a machine with an emulated video card of the test's choosing, and a clean video mode
// library around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "dosvid/s_dpmi.h"
#include "dosvid/sys.h"
#include "dosvid/v_vesa.h"
#include "dosvid/v_vid.h"
#include "platform/machine.h"
#include "platform/vesa.h"

// The library's heap as a ledger: which of its blocks are live, and a refusal rule that tests set to
// make chosen allocations fail (it sees each request's size).
struct HeapLedger {
  static inline std::set<void*> live;
  static inline std::function<bool(size_t)> refuse;

  static void install(std::function<bool(size_t)> rule = nullptr) {
    live.clear();
    refuse = std::move(rule);
    Sys_Malloc = allocate;
    Sys_Free = release;
  }
  static void* allocate(size_t n) {
    if (refuse && refuse(n)) return nullptr;
    void* p = std::malloc(n);
    if (p) live.insert(p);
    return p;
  }
  static void release(void* p) {
    live.erase(p);
    std::free(p);
  }
};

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
  Sys_Free = std::free;
  HeapLedger::refuse = nullptr;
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
