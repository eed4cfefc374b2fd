// The whole show in a real window: under a virtual X server of its own, the show runs with SDL's window
// on the real clock; during the title wait the X display is photographed with xwd, the window is found
// on the screen (from a dump of the window itself), and its 4:3 picture, scaled back to 320x200, must be
// the title pixel for pixel: at first, and again after each of F11, F11 and Alt+Enter sent with xdotool
// (there is no window manager to carry out a fullscreen request).
// Skipped when Xvfb, xwd or xdotool is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "demo/pixel.h"
#include "run_show.h"

namespace fs = std::filesystem;

namespace {

// Xvfb on a display number of its own choosing; stopped when the object goes, and also when the test
// process dies first (the parent-death signal). It listens on an abstract socket only and takes no
// lock file, so a server that is killed leaves nothing in /tmp. It does not reset when its last client
// leaves: a reset drops a client that connects in the meantime.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      close(fds[0]);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-nolisten", "unix", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its number to the pipe once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Photo {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Reads an XWD dump of a TrueColor screen (ZPixmap, 24 or 32 bits a pixel); false when it is not one.
bool readXwd(const std::vector<uint8_t>& b, Photo* photo) {
  if (b.size() < 100) return false;
  uint32_t headerSize = be32(b, 0), format = be32(b, 8), width = be32(b, 16), height = be32(b, 20);
  uint32_t byteOrder = be32(b, 28), bitsPerPixel = be32(b, 44), bytesPerLine = be32(b, 48);
  uint32_t masks[3] = {be32(b, 56), be32(b, 60), be32(b, 64)};
  uint32_t colours = be32(b, 76);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0) return false;
  for (uint32_t m : masks)
    if (m == 0) return false;
  size_t bytes = bitsPerPixel / 8;
  size_t data = size_t(headerSize) + size_t(colours) * 12;  // each colour entry is 12 bytes
  if (bytesPerLine < width * bytes || b.size() < data + size_t(bytesPerLine) * height) return false;
  photo->width = int(width);
  photo->height = int(height);
  photo->pixels.resize(size_t(width) * height);
  for (size_t y = 0; y < height; y++) {
    for (size_t x = 0; x < width; x++) {
      const uint8_t* p = &b[data + y * bytesPerLine + x * bytes];
      uint32_t v = 0;
      for (size_t k = 0; k < bytes; k++) {
        size_t shift = byteOrder == 0 ? 8 * k : 8 * (bytes - 1 - k);  // 0: least significant first
        v |= uint32_t(p[k]) << shift;
      }
      uint32_t rgb = 0;
      for (uint32_t m : masks) rgb = rgb << 8 | (v & m) >> __builtin_ctz(m);
      photo->pixels[y * width + x] = rgb;
    }
  }
  return true;
}

std::vector<uint8_t> dump(const std::string& display, const std::string& what, const std::string& path) {
  std::string cmd = "xwd " + what + " -silent -display " + display + " -out " + path + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  XServer x;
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
