// The fatal-exit path: error, the SIGINT handler shutdown, attempt, the show's close, and the clock
// seconds.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "child_process.h"
#include "demo/dos-vid.h"
#include "demo/general.h"
#include "music/mods3m.h"
#include "platform/audio.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/sb16.h"
#include "platform/vesa.h"
#include "sound/sound.h"

namespace {

// The show's machine in a child process: a video card and a Sound Blaster 16 as BLASTER names it, the
// screen found in BIOS mode 1, then sound started and the display opened as the show's start-up does.
struct OpenShow {
  static pc::Config config() {
    pc::Config c;
    c.clock = pc::ClockMode::Virtual;
    c.display = pc::DisplayMode::None;
    c.audio = pc::AudioMode::None;
    return c;
  }
  static pc::VideoCardProfile vbe2() {
    pc::VideoCardProfile profile;
    pc::videoCardProfile("vbe2", &profile);
    return profile;
  }
  pc::Machine machine{config()};
  pc::VideoCard video{machine, vbe2(), nullptr};
  pc::SoundBlaster16 sound{machine, pc::SoundCardConfig{}, pc::makeNullSink()};
};

OpenShow& openShow() {
  static OpenShow show;
  show.machine.makeCurrent();
  RealModeRegs r{};
  r.set_ax(0x0001);
  dpmi_real_mode_int(0x10, &r);
  setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
  if (InitSound() != 0) childReport("sound did not start\n");
  closeSound = 1;
  vidOpen();
  closeVid = 1;
  return show;
}

// What a show has given back: the screen in the mode it was found in, and the card silent, with no
// interrupt and no DMA transfer while another half second passes.
std::string givenBack(OpenShow& show) {
  std::string s;
  s += show.video.vbeMode() ? "graphics" : "text mode " + std::to_string(show.video.biosMode());
  s += show.sound.playing() ? ", card playing" : ", card stopped";
  uint64_t interrupts = show.sound.interruptsRaised();
  int ticks = TickNo;
  uint16_t dmaCount = show.machine.dma().channel(5).currentCount;
  bool dmaMoved = false;
  for (int n = 0; n < 50; n++) {
    delay_ms(10);
    dmaMoved |= show.machine.dma().channel(5).currentCount != dmaCount;
  }
  if (show.sound.interruptsRaised() != interrupts || TickNo != ticks) s += ", interrupts";
  if (dmaMoved) s += ", DMA running";
  return s + "\n";
}

TEST(ExitPath, ErrorDuringAnExitReturnsAndTheExitUnderWayPrintsItsMessage) {
  ChildResult r = runChild([] {
    oldSig = [](int sig) {
      std::printf("chained %d\n", sig);
      error("late message");
      std::printf("error returned\n");
    };
    std::signal(SIGINT, shutdown);
    std::raise(SIGINT);
  });
  EXPECT_TRUE(r.exitedWith(1));
  EXPECT_EQ(r.out, "chained 2\nerror returned\n");
  EXPECT_EQ(r.err, "Oops: late message\n");
}

TEST(ExitPath, SecondInterruptDuringTheExitReturnsAtOnce) {
  ChildResult r = runChild([] {
    oldSig = [](int) {
      std::printf("chained\n");
      std::raise(SIGINT);  // enters shutdown again while the first run is under way
      std::printf("back\n");
    };
    struct sigaction action = {};
    action.sa_handler = shutdown;
    action.sa_flags = SA_NODEFER;  // let the second interrupt in
    sigaction(SIGINT, &action, nullptr);
    std::raise(SIGINT);
  });
  EXPECT_TRUE(r.exitedWith(1));
  EXPECT_EQ(r.out, "chained\nback\n");
  EXPECT_EQ(r.err, "");
}

TEST(ExitPath, OnlyARealPreviousHandlerIsChained) {
  for (void (*disposition)(int) : {SIG_DFL, SIG_IGN, SIG_ERR}) {
    ChildResult r = runChild([disposition] {
      oldSig = disposition;
      shutdown(SIGINT);
    });
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");  // an interrupt has no message
  }
}

TEST(ExitPath, ErrorGivesTheScreenBackBeforeChainingAndPrinting) {
  ChildResult r = runChild([] {
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::None;
    static pc::Machine machine(config);
    machine.makeCurrent();
    static pc::VideoCard* card;
    pc::VideoCardProfile profile;
    pc::videoCardProfile("vbe2", &profile);
    static pc::VideoCard own(machine, profile, nullptr);
    card = &own;
    vidOpen();
    closeVid = 1;
    childReport(card->vbeMode() ? "graphics\n" : "text\n");
    oldSig = [](int sig) {
      childReport("chained " + std::to_string(sig) + (card->vbeMode() ? " graphics" : " text") +
                  " mode " + std::to_string(card->biosMode()) + "\n");
    };
    error("boom");
  });
  EXPECT_TRUE(r.exitedWith(1));
  EXPECT_EQ(r.report, "graphics\nchained 0 text mode 3\n");
  EXPECT_EQ(r.err, "Oops: boom\n");
}

TEST(ExitPath, ControlCGivesBackTheScreenAndStopsTheCard) {
  ChildResult r = runChild([] {
    static OpenShow* show = &openShow();
    childReport(givenBack(*show) == "graphics, card playing, interrupts, DMA running\n" ? "running\n"
                                                                                         : "not running\n");
    std::atexit([] { childReport("after the exit path: " + givenBack(*show)); });
    oldSig = pc_signal(SIGINT, shutdown);
    std::raise(SIGINT);
    seconds();  // the show's next clock read runs the exit path
    childReport("not ended\n");
  });
  EXPECT_TRUE(r.exitedWith(1)) << r.status;
  EXPECT_EQ(r.report, "running\nafter the exit path: text mode 1, card stopped\n");
  EXPECT_EQ(r.err, "");  // an interrupt has no message
}

// The music object that the show frees last: it notes what is still running when it goes.
struct WatchedMusic : MOD {
  ~WatchedMusic() override { childReport("music freed: " + givenBack(*show)); }
  static OpenShow* show;
};
OpenShow* WatchedMusic::show = nullptr;

// A port in front of the card that notes, at the first write the card gets, whether the display is
// still open.
struct FirstCardWrite : pc::PortDevice {
  explicit FirstCardWrite(OpenShow& show) : show(show) {
    show.machine.ports().attach(show.sound.config().base, 16, this);
  }
  uint8_t in8(uint16_t port) override { return show.sound.in8(port); }
  void out8(uint16_t port, uint8_t value) override {
    if (!seen) childReport(show.video.vbeMode() ? "card stopped in graphics\n" : "card stopped in text\n");
    seen = true;
    show.sound.out8(port, value);
  }
  OpenShow& show;
  bool seen = false;
};

TEST(EndSequence, ClosesTheDisplayThenTheSoundThenFreesTheMusic) {
  ChildResult r = runChild([] {
    OpenShow& show = openShow();
    WatchedMusic::show = &show;
    music = new WatchedMusic();
    FirstCardWrite spy(show);
    closeShow();
    childReport("closeVid " + std::to_string(closeVid) + ", closeSound " + std::to_string(closeSound) +
                (music ? ", music kept\n" : ", music gone\n"));
    childReport("at the end: " + givenBack(show));
  });
  EXPECT_TRUE(r.exitedWith(0)) << r.status;
  EXPECT_EQ(r.report,
            "card stopped in text\n"
            "music freed: text mode 1, card stopped\n"
            "closeVid 0, closeSound 0, music gone\n"
            "at the end: text mode 1, card stopped\n");
  EXPECT_EQ(r.err, "");
}

TEST(ExitPath, AttemptExitsOnlyOnMinusOne) {
  ChildResult ok = runChild([] {
    attempt(0, "zero");
    attempt(1, "one");
    std::printf("alive\n");
  });
  EXPECT_TRUE(ok.exitedWith(0));
  EXPECT_EQ(ok.out, "alive\n");
  ChildResult bad = runChild([] {
    attempt(-1, "minus one");
    std::printf("alive\n");
  });
  EXPECT_TRUE(bad.exitedWith(1));
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "Oops: minus one\n");
}

TEST(Clock, SecondsCountThePcTimer) {
  pc::Config config;
  config.clock = pc::ClockMode::Virtual;
  pc::Machine machine(config);
  machine.makeCurrent();
  double start = seconds();
  machine.advanceTo(machine.now() + 5 * kTimerHz);
  EXPECT_NEAR(seconds() - start, 5.0, 1e-3);
}

}  // namespace
