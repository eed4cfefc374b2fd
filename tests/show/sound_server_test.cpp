// The show's sound through a real sound server: the test starts a PulseAudio daemon of its own (in a
// folder of its own, with a null sink and no other modules), plays the first 20 seconds of the show on
// the real clock through SDL's pulseaudio driver, and records the sink's monitor with parec. After the
// point where the show's sound begins, the recording must be the virtual-clock WAV of the same show
// sample for sample, and silence once the show has stopped: no gap, no repeat, no change of level.
// Skipped, with the daemon's own words, where no daemon can be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_show.h"
#include "tests/support/sanitizer.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// A program run with the given environment, its output and its error stream in files (the same one
// when err is empty); ended (SIGTERM) when the object goes, and also when the test process dies first
// (the parent-death signal).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
        const std::string& err = "") {
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "r", stdin)) _exit(127);
      if (err.empty() ? dup2(STDOUT_FILENO, STDERR_FILENO) < 0 : !freopen(err.c_str(), "w", stderr))
        _exit(127);
      std::vector<char*> args, vars;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
      args.push_back(nullptr);
      vars.push_back(nullptr);
      execvpe(args[0], args.data(), vars.data());
      _exit(127);
    }
  }
  ~Child() { stop(SIGTERM); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  void stop(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

bool accepts(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// A PulseAudio daemon in a folder of its own (its runtime folder, home and socket), with one null sink
// "zelvo" at the show's rate and format; clients reach it through env().
class SoundServer {
 public:
  SoundServer() {
    dir_ = testDir("pulse");
    fs::create_directories(dir_ + "/home");
    fs::create_directories(dir_ + "/runtime");
    chmod((dir_ + "/runtime").c_str(), 0700);
    std::string socket = dir_ + "/runtime/native";
    env_ = {"HOME=" + dir_ + "/home", "XDG_CONFIG_HOME=" + dir_ + "/home/.config",
            "XDG_RUNTIME_DIR=" + dir_ + "/runtime", "PULSE_RUNTIME_PATH=" + dir_ + "/runtime",
            "PULSE_SERVER=unix:" + socket};
    std::vector<std::string> env = env_;
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--system=false",
                                 "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                                 "--log-target=stderr",
                                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                                 "--load=module-null-sink sink_name=zelvo rate=44100 format=s16le "
                                 "channels=2"},
        env, log());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (daemon_->running() && !accepts(socket) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    up_ = daemon_->running() && accepts(socket);
  }

  bool up() const { return up_; }
  std::string log() const { return dir_ + "/daemon.log"; }
  const std::vector<std::string>& env() const { return env_; }

 private:
  std::string dir_;
  std::vector<std::string> env_;
  std::unique_ptr<Child> daemon_;
  bool up_ = false;
};

// The frames of a WAV file of 16-bit stereo, each as one 32-bit value (left in the low half).
std::vector<uint32_t> wavFrames(const std::vector<uint8_t>& b) {
  std::vector<uint32_t> frames;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = uint32_t(b[at + 4]) | uint32_t(b[at + 5]) << 8 | uint32_t(b[at + 6]) << 16 |
                    uint32_t(b[at + 7]) << 24;
    if (std::memcmp(&b[at], "data", 4) == 0) {
      size_t end = std::min(b.size(), at + 8 + size_t(size));
      for (size_t p = at + 8; p + 4 <= end; p += 4)
        frames.push_back(uint32_t(b[p]) | uint32_t(b[p + 1]) << 8 | uint32_t(b[p + 2]) << 16 |
                         uint32_t(b[p + 3]) << 24);
      break;
    }
    at += 8 + size_t(size) + (size & 1);
  }
  return frames;
}

std::vector<uint32_t> rawFrames(const std::vector<uint8_t>& b) {
  std::vector<uint32_t> frames(b.size() / 4);
  std::memcpy(frames.data(), b.data(), frames.size() * 4);
  return frames;
}

// Where the rendered sound begins in the recording: the first place where the recording holds the 4096
// frames that follow the first sound of the render, moved back by the silence before that sound.
// -1 when they are nowhere.
long startOffset(const std::vector<uint32_t>& recorded, const std::vector<uint32_t>& rendered) {
  constexpr size_t kAnchor = 4096;
  size_t first = 0;
  while (first < rendered.size() && rendered[first] == 0) first++;
  if (first + kAnchor > rendered.size()) return -1;
  for (size_t j = 0; j + kAnchor <= recorded.size(); j++) {
    if (std::equal(rendered.begin() + long(first), rendered.begin() + long(first + kAnchor),
                   recorded.begin() + long(j)))
      return long(j) - long(first);
  }
  return -1;
}

double seconds(size_t frames) { return double(frames) / kRate; }

TEST(ShowSoundServer, TheRecordingIsTheVirtualRenderSampleForSample) {
#ifdef ZELVO_TEST_ASAN
  // Unoptimised and instrumented, the show cannot be counted on to keep a sound server fed in real time
  // (it drops out somewhere in 20 s about one run in three); the optimised build plays this through.
  GTEST_SKIP() << "the sanitizer build's show is too slow to play in real time through a sound server";
#endif
  if (!onPath("pulseaudio") || !onPath("parec")) GTEST_SKIP() << "pulseaudio or parec is not installed";
  SoundServer server;
  if (!server.up()) GTEST_SKIP() << "the PulseAudio daemon did not start:\n" << readText(server.log());
  std::string dir = makeShowDir("soundserver");

  // The render: on the virtual clock into a WAV file, to a second into the timeline.
  auto env = headlessEnv();
  env["ZELVO_AUDIO"] = "wav:" + dir + "/render.wav";
  ShowRun render = runShow(dir, env, refreshesReached(dir, kOpeningRefreshes + 60));
  ASSERT_EQ(render.exitCode, 1) << render.err;
  std::vector<uint32_t> rendered = wavFrames(readFile(dir + "/render.wav"));
  ASSERT_GT(seconds(rendered.size()), 21.0);

  // The recording, running before the show starts: the sink's monitor gives silence until then.
  std::vector<std::string> clientEnv = server.env();
  if (const char* path = std::getenv("PATH")) clientEnv.push_back(std::string("PATH=") + path);
  std::string recording = dir + "/recording.raw";
  Child parec({"parec", "-d", "zelvo.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw"},
              clientEnv, recording, dir + "/parec.log");
  auto recorded = [&] {
    std::error_code error;
    auto size = fs::file_size(recording, error);
    return error ? 0 : size;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (parec.running() && recorded() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(recorded(), 0u) << "parec records nothing: " << readText(dir + "/parec.log");

  // The show on the real clock through the server, ended by Control-C when the white screen after
  // the title (refresh 1203, 20.05 s in) is shown. The sound libraries keep allocations to the end of
  // the process; the headless runs are the ones that check the show for leaks.
  env["ZELVO_CLOCK"] = "real";
  env["ZELVO_AUDIO"] = "device";
  env["SDL_AUDIODRIVER"] = "pulseaudio";
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  for (const std::string& v : server.env()) env[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
  fs::remove_all(dir + "/frames");
  fs::create_directories(dir + "/frames");
  ShowRun run = runShow(dir, env, [&] { return readRefreshes(dir + "/frames").size() > 1203; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last sound through the server
  parec.stop(SIGINT);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("Sound couldn't initialize"), std::string::npos) << run.out;

  std::vector<uint32_t> frames = rawFrames(readFile(recording));
  long offset = startOffset(frames, rendered);
  ASSERT_GE(offset, 0) << "the show's sound is not in the " << seconds(frames.size()) << " s recorded";
  size_t start = size_t(offset);
  for (size_t i = 0; i < start; i++) ASSERT_EQ(frames[i], 0u) << "sound before the show's, at " << i;
  size_t same = 0;
  while (same < rendered.size() && start + same < frames.size() && frames[start + same] == rendered[same])
    same++;
  // The show played 20 s less its start-up; from where it stopped, only silence was recorded.
  EXPECT_GT(seconds(same), 15.0) << "the recording leaves the render " << seconds(same) << " s in";
  size_t sound = 0;
  for (size_t i = start + same; i < frames.size(); i++) sound += frames[i] != 0;
  EXPECT_EQ(sound, 0u) << "the recording leaves the render " << seconds(same) << " s in, and "
                       << seconds(sound) << " s of sound follow";
}

}  // namespace
