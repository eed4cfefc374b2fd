// run_show.cpp: starting the show as a child process and reading its PNG captures.
#include "run_show.h"

#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/display.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

// Prepares a folder, runs the show in it as a forked child, and turns what the run leaves there
// into values a test can compare. The child writes its output and captures into the folder; while
// it runs, the parent can poll those captures to decide when to interrupt it. Afterwards frames
// are read as RGB565 pixels, and the list of refreshes as hashes that can be matched against
// pictures hashed here.
std::string makeShowDir(const std::string& name, bool withScene, bool withMusic) {
  std::string dir = testDir("show-" + name);
  fillShowDir(dir, withScene, withMusic);
  return dir;
}

// Whatever stands at path is deleted first, so captures of an earlier run are never counted. A
// missing asset makes copy_file throw.
void fillShowDir(const std::string& path, bool withScene, bool withMusic) {
  fs::path dir = path;
  fs::remove_all(dir);
  fs::create_directories(dir / "frames");
  if (withScene) fs::copy_file(fs::path(ZELVO_ASSETS) / "zelvo.dat", dir / "zelvo.dat");
  if (withMusic) fs::copy_file(fs::path(ZELVO_ASSETS) / "brask.s3m", dir / "brask.s3m");
}

std::map<std::string, std::string> headlessEnv() {
  return {{"ZELVO_CLOCK", "virtual"}, {"ZELVO_DISPLAY", "none"}, {"ZELVO_AUDIO", "none"},
          {"BLASTER", "A220 I5 D1 H5 T6"}};
}

static std::string framePath(const std::string& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06d.png", number);
  return dir + "/frames/" + name;
}

// The lambda holds copies of dir and count, so it may outlive this call; each poll reads the list
// afresh.
std::function<bool()> refreshesReached(const std::string& dir, size_t count) {
  return [dir, count] { return readRefreshes(dir + "/frames").size() >= count; };
}

ShowRun runShow(const std::string& dir, const std::map<std::string, std::string>& env,
                int interruptAtFrame) {
  // An empty function makes the other overload skip polling and simply wait for the show to end.
  if (interruptAtFrame <= 0) return runShow(dir, env, std::function<bool()>());
  std::string target = framePath(dir, interruptAtFrame);
  return runShow(dir, env, [target] { return fs::exists(target); });
}

ShowRun runShow(const std::string& dir, const std::map<std::string, std::string>& env,
                const std::function<bool()>& interruptWhen) {
  ShowRun run;
  run.dir = dir;
  std::vector<std::string> vars;
  if (const char* path = std::getenv("PATH")) vars.push_back(std::string("PATH=") + path);
  for (auto& [k, v] : env) vars.push_back(k + "=" + v);
  if (!env.count("ZELVO_CAPTURE")) vars.push_back("ZELVO_CAPTURE=" + dir + "/frames");
  std::vector<char*> envp;
  // These pointers lead into the strings of vars, so nothing may be added to vars from here on: a
  // reallocation would leave them dangling.
  for (auto& s : vars) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
  pid_t parent = getpid();
  std::fflush(nullptr);  // what the test has buffered is written once, not again by the child
  pid_t pid = fork();
  if (pid == 0) {
    // The show ends with the test process, however that ends (CTest's timeout kills it outright).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; a changed parent id reveals one
    // that died between fork and that call.
    if (getppid() != parent) _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
    if (!freopen("/dev/null", "r", stdin)) _exit(127);
    char* argv[] = {const_cast<char*>(ZELVO_BINARY), nullptr};
    execve(ZELVO_BINARY, argv, envp.data());
    // Reached only if execve failed; _exit keeps the child from running the test program's exit
    // handlers.
    _exit(127);
  }
  // Ends the show when this function is left before the show was waited for (interruptWhen threw).
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      // kill() takes 0 as the caller's process group and -1 as every process it may signal, so
      // neither may get through.
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  int status = 0;
  if (interruptWhen) {
    for (;;) {
      // Asked before the condition, so a show that ended by itself is reaped once and gets no
      // signal.
      if (waitpid(pid, &status, WNOHANG) == pid) goto done;
      if (interruptWhen()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGINT);
  }
  waitpid(pid, &status, 0);
done:
  // The child is reaped and its pid may be reused, so the reaper is disarmed.
  reaper.pid = -1;
  // Death by signal 9 gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readText(outPath);
  run.err = readText(errPath);
  return run;
}

Frame readFrame(const std::string& dir, int number) {
  Frame frame;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, framePath(dir, number).c_str())) return frame;
  // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return frame;
  frame.width = int(image.width);
  frame.height = int(image.height);
  frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
  for (size_t i = 0; i < frame.pixels.size(); i++) {
    uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    // Low bits are dropped: (255, 128, 8) becomes 31, 32, 1, packed as 0xFC01.
    frame.pixels[i] = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  }
  return frame;
}

int countFrames(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir + "/frames"))
    if (e.path().extension() == ".png") n++;
  return n;
}

std::vector<Refresh> readRefreshes(const std::string& framesDir) {
  std::vector<Refresh> refreshes;
  std::vector<uint8_t> bytes = readFile(framesDir + "/hashes.txt");
  std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  // A last line still without its newline is left out, as the show may be in the middle of writing
  // it.
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    Refresh r;
    char* rest = nullptr;
    r.number = std::strtoull(text.c_str() + at, &rest, 10);
    r.hash = std::strtoull(rest, nullptr, 16);
    refreshes.push_back(r);
  }
  return refreshes;
}

uint64_t pictureHash(const pixel* picture) {
  pc::Screen screen{kScreenWidth, kScreenHeight, 16, std::vector<uint8_t>(kScreenPixels * 2)};
  for (int i = 0; i < kScreenPixels; i++) {
    // Low byte first: 0xF81F is stored as 1F, F8.
    screen.bytes[2 * size_t(i)] = uint8_t(picture[i]);
    screen.bytes[2 * size_t(i) + 1] = uint8_t(picture[i] >> 8);
  }
  return pc::screenHash(screen);
}

uint64_t filledHash(pixel value) {
  std::vector<pixel> picture(kScreenPixels, value);
  return pictureHash(picture.data());
}

std::vector<ScreenRun> runsOf(const std::vector<Refresh>& refreshes) {
  std::vector<ScreenRun> runs;
  for (size_t i = 0; i < refreshes.size(); i++) {
    // A new run starts at length 0 and is counted just below: hashes A, A, B give {A, 0, 2} and
    // {B, 2, 1}.
    if (runs.empty() || runs.back().hash != refreshes[i].hash) runs.push_back({refreshes[i].hash, i, 0});
    runs.back().length++;
  }
  return runs;
}
