// show_bench.cpp: runs the whole show headless on the virtual clock at 60 frames per second and
// reports the processor time it used as a share of the show's own (virtual) duration, and its peak
// resident set. The duration comes from a first run that writes the sound to a WAV file: the sound
// stream runs from the card's start to its stop, which spans the show.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr double kCpuShareGoal = 0.05;        // processor time per second of show
constexpr double kPeakResidentGoalMb = 64.0;  // peak resident set

struct ChildUsage {
  int exitCode = -1;
  double cpuSeconds = 0;  // user + system
  double peakResidentMb = 0;
};

// Copies the show's two asset files into dir; false when the build has not made them.
bool fillRunDir(const std::string& dir) {
  for (const char* name : {"zelvo.dat", "brask.s3m"}) {
    fs::path from = fs::path(ZELVO_ASSETS) / name;
    if (!fs::exists(from)) return false;
    fs::copy_file(from, fs::path(dir) / name);
  }
  return true;
}

// Runs the show in dir with only the given variables (and PATH), its output thrown away.
ChildUsage runShow(const std::string& dir, const std::map<std::string, std::string>& env) {
  std::vector<std::string> vars;
  if (const char* path = std::getenv("PATH")) vars.push_back(std::string("PATH=") + path);
  for (auto& [k, v] : env) vars.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : vars) envp.push_back(s.data());
  envp.push_back(nullptr);

  ChildUsage usage;
  pid_t pid = fork();
  if (pid < 0) return usage;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "r", stdin)) _exit(127);
    char* argv[] = {const_cast<char*>(ZELVO_BINARY), nullptr};
    execve(ZELVO_BINARY, argv, envp.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return usage;
  usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  usage.cpuSeconds = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6 +
                     double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1e6;
  usage.peakResidentMb = double(ru.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes
  return usage;
}

std::map<std::string, std::string> headlessEnv(const std::string& audio) {
  return {{"ZELVO_CLOCK", "virtual"}, {"ZELVO_DISPLAY", "none"}, {"ZELVO_AUDIO", audio},
          {"ZELVO_FPS", "60"}, {"BLASTER", "A220 I5 D1 H5 T6"}};
}

// Seconds of sound in a PCM WAV file (its data chunk over its byte rate), 0 when unreadable.
double wavSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(4096);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  auto u32 = [&](size_t at) {
    return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
           uint32_t(head[at + 3]) << 24;
  };
  auto tag = [&](size_t at) { return std::string(head.begin() + long(at), head.begin() + long(at) + 4); };
  uint32_t byteRate = 0;
  for (size_t at = 12; at + 8 <= head.size();) {
    uint32_t size = u32(at + 4);
    if (tag(at) == "fmt " && at + 20 <= head.size()) byteRate = u32(at + 16);
    if (tag(at) == "data") return byteRate ? double(size) / byteRate : 0;
    at += 8 + size + (size & 1);
  }
  return 0;
}

void BM_WholeShowHeadless(benchmark::State& state) {
  ScratchDir scratch("bench");
  const std::string& dir = scratch.path();
  if (!fillRunDir(dir)) {
    state.SkipWithError("zelvo.dat or brask.s3m is missing from the build folder");
    return;
  }
  ChildUsage timed = runShow(dir, headlessEnv("wav:" + dir + "/show.wav"));
  double showSeconds = wavSeconds(dir + "/show.wav");
  if (timed.exitCode != 0 || showSeconds <= 0) {
    state.SkipWithError("the show did not run to its end");
    return;
  }
  ChildUsage usage;
  for (auto _ : state) {
    usage = runShow(dir, headlessEnv("none"));
    state.SetIterationTime(usage.cpuSeconds);
  }
  if (usage.exitCode != 0) {
    state.SkipWithError("the show did not run to its end");
    return;
  }
  double share = usage.cpuSeconds / showSeconds;
  state.counters["show_s"] = showSeconds;
  state.counters["cpu_s"] = usage.cpuSeconds;
  state.counters["cpu_share_pct"] = 100.0 * share;
  state.counters["peak_rss_MB"] = usage.peakResidentMb;
  std::printf("show %.2f s (virtual), processor %.2f s: %.2f%% of the show (goal at most %.0f%%: %s); "
              "peak resident %.1f MB (goal at most %.0f MB: %s)\n",
              showSeconds, usage.cpuSeconds, 100.0 * share, 100.0 * kCpuShareGoal,
              share <= kCpuShareGoal ? "met" : "MISSED", usage.peakResidentMb, kPeakResidentGoalMb,
              usage.peakResidentMb <= kPeakResidentGoalMb ? "met" : "MISSED");
}
BENCHMARK(BM_WholeShowHeadless)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
