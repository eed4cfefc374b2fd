// The fatal-exit path: error, the SIGINT handler shutdown, attempt, and the clock seconds.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "child_process.h"
#include "demo/dos-vid.h"
#include "demo/general.h"
#include "platform/machine.h"
#include "platform/vesa.h"

namespace {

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
