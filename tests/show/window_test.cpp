// The whole show in a real window: under a virtual X server of its own, the show runs with SDL's window
// on the real clock; during the title wait the X display is photographed with xwd, the window is found
// on the screen (from a dump of the window itself), and its 4:3 picture, scaled back to 320x200, must be
// the title pixel for pixel: at first, and again after each of F11, F11 and Alt+Enter sent with xdotool
// (there is no window manager to carry out a fullscreen request).
// Skipped when Xvfb, xwd or xdotool is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/pixel.h"
#include "run_show.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> dump(const std::string& display, const std::string& what, const std::string& path) {
  std::string cmd = "xwd " + what + " -silent -display " + display + " -out " + path + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return readFile(path);
}

// A photograph of the whole X screen.
bool photograph(const std::string& display, const std::string& path, Photo* photo) {
  return readXwd(dump(display, "-root", path), photo);
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the show's window lies on the screen, from the header of a dump of that window alone.
Rect windowPlace(const std::string& display, const std::string& path) {
  std::vector<uint8_t> b = dump(display, "-name zelvo", path);
  if (b.size() < 100) return {};
  return {int(be32(b, 88)), int(be32(b, 92)), int(be32(b, 80)), int(be32(b, 84))};
}

// The largest 4:3 rectangle centred in the window: where the picture is shown.
Rect pictureIn(const Rect& w) {
  Rect r = w;
  if (int64_t(w.width) * 3 > int64_t(w.height) * 4) {
    r.width = w.height * 4 / 3;
  } else {
    r.height = w.width * 3 / 4;
  }
  r.x = w.x + (w.width - r.width) / 2;
  r.y = w.y + (w.height - r.height) / 2;
  return r;
}

// The photographed picture scaled back to 320x200 (each pixel sampled at its middle), as RGB565.
std::vector<pixel> scaledBack(const Photo& photo, const Rect& r) {
  std::vector<pixel> out(kScreenPixels);
  for (int y = 0; y < 200; y++) {
    int py = r.y + int((2 * int64_t(y) + 1) * r.height / 400);
    for (int x = 0; x < 320; x++) {
      int px = r.x + int((2 * int64_t(x) + 1) * r.width / 640);
      uint32_t c = photo.at(px, py);
      out[size_t(y) * 320 + size_t(x)] =
          pixel((c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
    }
  }
  return out;
}

int differences(const std::vector<pixel>& got, const pixel* expected) {
  int wrong = 0;
  for (int i = 0; i < kScreenPixels; i++) wrong += got[size_t(i)] != expected[i];
  return wrong;
}

// Sends a key to the show's window as the X server's own key events.
bool sendKey(const std::string& display, const std::string& key) {
  std::string cmd = "DISPLAY=" + display + " xdotool search --name '^zelvo$' key --window %1 " + key +
                    " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

TEST(ShowWindow, TitleWaitShowsTheTitleInAFourThreeWindowThroughFullscreenKeys) {
  if (!onPath("Xvfb") || !onPath("xwd") || !onPath("xdotool"))
    GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  VirtualX x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  std::string dir = makeShowDir("window");

  auto env = headlessEnv();
  env["ZELVO_CLOCK"] = "real";  // the title then stays up for 20 seconds
  env["ZELVO_DISPLAY"] = "window";
  env["DISPLAY"] = x.display();
  env["ZELVO_CAPTURE"] = dir + "/shown";
  // The system libraries behind a window (X11, D-Bus, the drivers SDL loads and unloads again) keep
  // allocations to the end of the process; the headless runs are the ones that check the show for leaks.
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  fs::create_directories(dir + "/shown");

  // The runner interrupts the show once its frame 1 capture exists in dir/frames; the show's own
  // captures go elsewhere, so that file is made here once the photographs are taken (or given up on).
  struct Step {
    std::string key;  // sent before the photograph; none for the first
    Rect window{};
    int wrong = -1;
    bool sent = false;
  };
  std::vector<Step> steps(4);
  steps[1].key = steps[2].key = "F11";
  steps[3].key = "alt+Return";
  std::thread photographer([&] {
    using Clock = std::chrono::steady_clock;
    // The title is up until 20.05 s after the show's time origin, which comes after this thread starts.
    auto deadline = Clock::now() + std::chrono::seconds(19);
    // The title comes on the fourth refresh of the display, after 0.05 s of white.
    while (readRefreshes(dir + "/shown").size() < 4 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The title is presented from 0.05 s to 20.05 s. After each key the show gets a moment to take it
    // and the server one to draw; a picture that is not right yet is photographed again for a while.
    for (Step& step : steps) {
      step.sent = step.key.empty() || sendKey(x.display(), step.key);
      for (int attempt = 0; step.sent && attempt < 12 && step.wrong != 0 && Clock::now() < deadline;
           attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Photo screen;
        Rect window = windowPlace(x.display(), dir + "/window.xwd");
        if (!photograph(x.display(), dir + "/screen.xwd", &screen)) continue;
        if (window.width < 4 || window.height < 3 || window.x < 0 || window.y < 0 ||
            window.x + window.width > screen.width || window.y + window.height > screen.height)
          continue;
        step.window = window;
        step.wrong = differences(scaledBack(screen, pictureIn(window)), titleData);
      }
    }
    std::ofstream(dir + "/frames/frame-000001.png").put('\n');
  });
  ShowRun run = runShow(dir, env, 1);
  photographer.join();

  EXPECT_EQ(run.exitCode, 1) << run.err;  // ended by Control-C during the title wait
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(steps[0].window.width, 640);
  EXPECT_EQ(steps[0].window.height, 480);
  for (const Step& step : steps) {
    EXPECT_TRUE(step.sent) << "xdotool could not send " << step.key;
    EXPECT_EQ(step.wrong, 0) << "after key '" << step.key << "': window at " << step.window.x << ","
                             << step.window.y << " " << step.window.width << "x" << step.window.height;
  }
}

}  // namespace
