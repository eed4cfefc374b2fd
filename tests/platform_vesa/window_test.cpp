// A real window: under a virtual X server (Xvfb), the title picture and a fine pattern are shown in the
// window, the window is photographed with xwd, and the photograph scaled back to 320x200 must be the
// pictures, pixel for pixel. Skipped when Xvfb or xwd is not installed or SDL2 is not built in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef ZELVO_HAVE_SDL2
#include <SDL.h>
#endif

#include "demo/dos-vid.h"
#include "demo/pixel.h"
#include "platform/machine.h"
#include "platform/vesa.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/xserver.h"

namespace {

uint32_t rgb(pixel p) {
  unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Pixels of the 320x200 picture that differ from the 640x480 photograph sampled at the middle of each
// picture pixel (2 photo pixels per picture column, 2.4 per row: the 4:3 picture).
int differences(const Photo& photo, const pixel* picture) {
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    int py = int((y + 0.5) * 480 / 200);
    for (int x = 0; x < 320; ++x) {
      int px = 2 * x + 1;
      wrong += photo.pixels[size_t(py) * photo.width + px] != rgb(picture[y * 320 + x]);
    }
  }
  return wrong;
}

TEST(Window, ShowsThePictureAspectCorrectAndWhole) {
#ifndef ZELVO_HAVE_SDL2
  GTEST_SKIP() << "built without SDL2: no window backend";
#else
  if (!onPath("Xvfb") || !onPath("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  VirtualX x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  // The photographs go in a folder of the test's own, kept and named when the test fails.
  std::string folder = testDir("window");
  std::string shots[3] = {folder + "/title.xwd", folder + "/pattern.xwd", folder + "/wide.xwd"};

  pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", x.display().c_str(), 1);
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::Window;
    config.fps = 0;
    pc::Machine machine(config);
    machine.makeCurrent();
    std::unique_ptr<pc::TimedDevice> card = pc::createVideoCard(machine);
    freopen("/dev/null", "w", stdout);
    vidOpen();
    for (int shot = 0; shot < 2; ++shot) {
      for (int i = 0; i < kScreenPixels; ++i) {
        buffer[i] = shot == 0 ? titleData[i] : pixel((i % 320 + 3 * (i / 320)) * 40503u);
      }
      for (int i = 0; i < 5; ++i) {  // a few presents and event rounds while the window settles
        vidShow();
        for (int j = 0; j < 5; ++j) timer_count();
        usleep(40000);
      }
      std::string cmd = "xwd -silent -display " + x.display() + " -name zelvo -out " + shots[shot];
      if (std::system(cmd.c_str()) != 0) _exit(3);
    }
    // A wider window keeps the 4:3 picture and puts black bars beside it.
    SDL_SetWindowSize(SDL_GetWindowFromID(1), 800, 400);
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) timer_count();
      usleep(40000);
      vidShow();
    }
    std::string cmd = "xwd -silent -display " + x.display() + " -name zelvo -out " + shots[2];
    if (std::system(cmd.c_str()) != 0) _exit(3);
    vidClose();
    card.reset();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const pixel* expected[2] = {titleData, nullptr};
  std::vector<pixel> pattern(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) pattern[i] = pixel((i % 320 + 3 * (i / 320)) * 40503u);
  expected[1] = pattern.data();
  for (int shot = 0; shot < 2; ++shot) {
    Photo photo;
    ASSERT_TRUE(readXwd(readFile(shots[shot]), &photo)) << shots[shot];
    EXPECT_EQ(photo.width, 640);
    EXPECT_EQ(photo.height, 480);
    if (photo.width == 640 && photo.height == 480) {
      EXPECT_EQ(differences(photo, expected[shot]), 0) << shot;
    }
  }
  Photo wide;
  ASSERT_TRUE(readXwd(readFile(shots[2]), &wide));
  ASSERT_EQ(wide.width, 800);
  ASSERT_EQ(wide.height, 400);
  // The picture keeps its 4:3 shape, about 533 columns wide and centred between black bars.
  auto columnIsBlack = [&](int px) {
    for (int y = 0; y < 400; ++y) {
      if (wide.pixels[size_t(y) * 800 + px] != 0) return false;
    }
    return true;
  };
  int left = 0, right = 800;
  while (left < 800 && columnIsBlack(left)) ++left;
  while (right > left && columnIsBlack(right - 1)) --right;
  EXPECT_NEAR(right - left, 533, 1);
  EXPECT_NEAR(left, 800 - right, 1);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    int py = int((y + 0.5) * 400 / 200);
    for (int x = 0; x < 320; ++x) {
      int px = left + int((x + 0.5) * (right - left) / 320);
      wrong += wide.pixels[size_t(py) * 800 + px] != rgb(pattern[y * 320 + x]);
    }
  }
  EXPECT_EQ(wrong, 0);
#endif
}

#ifdef ZELVO_HAVE_SDL2
// The exit status of a child whose window could not be opened: it then runs headless, and no event of
// its own can reach it.
constexpr int kNoWindow = 3;

// Runs a window on the virtual display, puts one event into its queue and lets the window handle its
// events; returns how the child ended.
int statusAfterEvent(const std::string& display, const SDL_Event& event) {
  pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::Window;
    pc::Machine machine(config);
    machine.makeCurrent();
    std::unique_ptr<pc::TimedDevice> card = pc::createVideoCard(machine);
    if (SDL_GetWindowFromID(1) == nullptr) _exit(kNoWindow);
    std::signal(SIGINT, [](int) { _exit(42); });
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
    for (int i = 0; i < 50; ++i) {  // busy waiting, as the show does: the clock reads pump the window
      timer_count();
      usleep(10000);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}
#endif

TEST(Window, WithoutADisplayTheShowRunsHeadlessAndSaysSoOnce) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(err[1], 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);  // the one driver tried, and it has no server
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    pc::Machine machine(config);
    machine.makeCurrent();
    std::unique_ptr<pc::TimedDevice> card = pc::createVideoCard(machine);
    for (int i = 0; i < 10; ++i) timer_count();
    _exit(card ? 0 : 1);
  }
  close(err[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#ifdef ZELVO_HAVE_SDL2
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("running headless"), std::string::npos) << text;
#endif
}

// SDL, started for the sound device or the window, must leave SIGINT to the program: until the show
// installs its handler Control-C has its default effect, and a window's interrupt reaches that handler.
TEST(Window, StartingTheMachineWithSdlLeavesSigintAlone) {
  pid_t child = fork();
  if (child == 0) {
    setenv("ZELVO_AUDIO", "device", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ZELVO_DISPLAY", "window", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    pc_start();
    struct sigaction action;
    sigaction(SIGINT, nullptr, &action);
    _exit(action.sa_handler == SIG_DFL ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Window, ControlCControlBreakAndClosingRaiseTheInterrupt) {
#ifndef ZELVO_HAVE_SDL2
  GTEST_SKIP() << "built without SDL2: no window backend";
#else
  if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualX x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  auto key = [](SDL_Keycode sym, SDL_Scancode code, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  struct Case { const char* what; SDL_Event event; int status; };
  for (const Case& c : {Case{"control-c", key(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL), 42},
                        Case{"control-break", key(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_RCTRL), 42},
                        Case{"closing", quit, 42},
                        Case{"plain c", key(SDLK_c, SDL_SCANCODE_C, KMOD_NONE), 0}}) {
    int status = statusAfterEvent(x.display(), c.event);
    bool windowless = WIFEXITED(status) && WEXITSTATUS(status) == kNoWindow;
    EXPECT_FALSE(windowless) << c.what << ": the window could not be opened on " << x.display();
    EXPECT_TRUE(windowless || (WIFEXITED(status) && WEXITSTATUS(status) == c.status))
        << c.what << " " << status;
  }
#endif
}

}  // namespace
