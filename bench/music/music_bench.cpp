// music_bench.cpp: speed of the module player. One block (1024 stereo frames) of an 8-channel module
// built here and of brask.s3m from the build tree, as a share of the block's 23.2 ms playing time; and
// whole songs (a 4-channel and an 8-channel module built here, and brask.s3m) rendered as fast as
// possible, as a multiple of real time, beside libxmp and libopenmpt on the same files when they are
// available (nearest-neighbour resampling, each song played once); the time to load hostile files of
// 16 MiB (S3M) and the largest MOD file, which must stay under 0.1 s; and the refusal of a 1 GiB file,
// which must take well under a millisecond and allocate nothing of its size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "music/mods3m.h"
#include "tests/music/fixtures.h"

#ifdef MUSIC_BENCH_HAVE_XMP
#include <xmp.h>
#endif
#ifdef MUSIC_BENCH_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>
#endif

using namespace fixtures;

namespace {

constexpr double kBlockSeconds = 1024.0 / 44100.0;

// Looping tones and a one-shot drum, synthesised as signed 8-bit samples.
void AddSamples(ModFile& f) {
  auto tone = [](int words, const std::function<int(double)>& wave) {
    ModSample s;
    s.LengthWords = unsigned(words);
    s.LoopStartWords = 0;
    s.LoopLengthWords = unsigned(words);
    for (int i = 0; i < 2 * words; i++) s.Data.push_back(uint8_t(int8_t(wave(double(i) / (2 * words)))));
    return s;
  };
  f.Samples[0] = tone(32, [](double x) { return int(100 * std::sin(2 * M_PI * x)); });
  f.Samples[1] = tone(64, [](double x) { return int(200 * x) - 100; });
  f.Samples[2] = tone(16, [](double x) { return x < 0.5 ? 90 : -90; });
  ModSample drum;
  drum.LengthWords = 2000;
  uint32_t seed = 1;
  for (int i = 0; i < 4000; i++) {
    seed = seed * 1103515245 + 12345;
    drum.Data.push_back(uint8_t(int8_t(int((seed >> 16) % 200 - 100) * (4000 - i) / 4000)));
  }
  f.Samples[3] = drum;
}

// A song of 16 patterns (about two minutes at speed 6): notes on every channel every other row, a drum
// on the beat, and a handful of effects.
Bytes BenchSong(int channels) {
  ModFile f;
  f.SignatureText = channels == 8 ? "8CHN" : "M.K.";
  f.Channels = channels;
  f.PatternCount = 16;
  f.SongLength = 16;
  for (int i = 0; i < 16; i++) f.Orders[i] = uint8_t(i);
  AddSamples(f);
  const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
  const int effects[][2] = {{0, 0}, {4, 0x46}, {0xA, 0x02}, {0, 0x37}, {1, 2}, {0xE, 0xA1}, {3, 8}, {7, 0x24}};
  for (int p = 0; p < 16; p++)
    for (int r = 0; r < 64; r++)
      for (int c = 0; c < channels; c++) {
        if (c == 3 && r % 4 == 0) {
          f.SetCell(p, r, c, 4, PeriodTable[60 + 24], 0, 0);
        } else if ((r + c) % 2 == 0) {
          const int note = 60 + scale[(p + r / 2 + c * 3) % 8] + 12 * (c % 3);
          const int* e = effects[(r / 2 + c) % 8];
          f.SetCell(p, r, c, 1 + c % 3, PeriodTable[note + 24 - 12], e[0], e[1]);
        }
      }
  return f.Build();
}

struct Songs {
  TempDir dir;
  std::string four, eight, brask;
  Songs() {
    four = dir.Write("bench4.mod", BenchSong(4));
    eight = dir.Write("bench8.mod", BenchSong(8));
    std::ifstream probe(MUSIC_BENCH_BRASK);
    if (probe) brask = MUSIC_BENCH_BRASK;
  }
};
Songs& TheSongs() {
  static Songs songs;
  return songs;
}

MOD* LoadOurs(const std::string& path) {
  MOD* m = new MOD;
  m->Init("modfile", "quon", 1);
  if (!m->Load(path.c_str()) || !m->Play()) {
    m->Done();
    return nullptr;
  }
  return m;
}

void OneBlock(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("brask.s3m is not in the build tree");
    return;
  }
  MOD* m = LoadOurs(path);
  if (!m) {
    state.SkipWithError("module did not load");
    return;
  }
  // Start past the opening so that the block mixes a full texture of notes.
  for (int i = 0; i < 400 && m->Playing; i++) m->EvalData();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!m->Playing) m->Play();
    m->EvalData();
    benchmark::DoNotOptimize(m->Buffers->Data[0]);
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Time per block as a percentage of the block's playing time.
  state.counters["pct_of_block_time"] = took / double(state.iterations()) / kBlockSeconds * 100.0;
  m->Done();
}

void BM_Block_8Channel(benchmark::State& state) { OneBlock(state, TheSongs().eight); }
void BM_Block_Brask(benchmark::State& state) { OneBlock(state, TheSongs().brask); }
BENCHMARK(BM_Block_8Channel);
BENCHMARK(BM_Block_Brask);

// ---- Whole songs ----

// Renders the whole song once and returns its length in seconds of audio (0 when it does not load).
double RenderOurs(const std::string& path) {
  MOD* m = LoadOurs(path);
  if (!m) return 0;
  long blocks = 0;
  const long limit = long(20 * 60 / kBlockSeconds);  // a song that loops for ever stops after 20 minutes
  while (m->Playing && blocks < limit) {
    m->EvalData();
    blocks++;
  }
  m->Done();
  return blocks * kBlockSeconds;
}

#ifdef MUSIC_BENCH_HAVE_XMP
double RenderXmp(const std::string& path) {
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) != 0) {
    xmp_free_context(ctx);
    return 0;
  }
  xmp_start_player(ctx, 44100, 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  long frames = 0;
  xmp_frame_info info;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &info);
    if (info.loop_count > 0) break;
    frames += info.buffer_size / 4;
    if (frames > 20L * 60 * 44100) break;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return frames / 44100.0;
}
#endif

#ifdef MUSIC_BENCH_HAVE_OPENMPT
double RenderOpenmpt(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  try {
    openmpt::module mod(file);
    mod.set_repeat_count(0);
    mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    std::vector<int16_t> buffer(2048);
    long frames = 0;
    size_t got;
    while ((got = mod.read_interleaved_stereo(44100, 1024, buffer.data())) > 0 && frames < 20L * 60 * 44100)
      frames += long(got);
    return frames / 44100.0;
  } catch (...) {
    return 0;
  }
}
#endif

using Renderer = double (*)(const std::string&);

void WholeSong(benchmark::State& state, Renderer render, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("song not available");
    return;
  }
  double seconds = 0;
  for (auto _ : state) seconds += render(path);
  if (seconds == 0) {
    state.SkipWithError("song did not load");
    return;
  }
  // Seconds of audio per second of rendering: the multiple of real time.
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// The multiple of real time of one renderer on one song, best of three whole renders.
double RealTimeMultiple(Renderer render, const std::string& path) {
  double best = 0;
  for (int i = 0; i < 3; i++) {
    const auto start = std::chrono::steady_clock::now();
    const double seconds = render(path);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds <= 0 || took <= 0) return 0;
    if (seconds / took > best) best = seconds / took;
  }
  return best;
}

void PrintComparison() {
  struct Song {
    const char* name;
    std::string path;
  } songs[] = {{"4-channel", TheSongs().four}, {"8-channel", TheSongs().eight}, {"brask.s3m", TheSongs().brask}};
  std::printf("\nWhole-song rendering, multiple of real time (best of 3):\n");
  for (const Song& s : songs) {
    if (s.path.empty()) {
      std::printf("  %-10s not available\n", s.name);
      continue;
    }
    const double ours = RealTimeMultiple(RenderOurs, s.path);
    std::printf("  %-10s (%.1f s) ours %7.0fx", s.name, RenderOurs(s.path), ours);
#ifdef MUSIC_BENCH_HAVE_XMP
    const double xmp = RealTimeMultiple(RenderXmp, s.path);
    if (xmp > 0) std::printf("   libxmp (%.1f s) %7.0fx (ours/libxmp %.2f)", RenderXmp(s.path), xmp, ours / xmp);
#endif
#ifdef MUSIC_BENCH_HAVE_OPENMPT
    const double mpt = RealTimeMultiple(RenderOpenmpt, s.path);
    if (mpt > 0)
      std::printf("   libopenmpt (%.1f s) %7.0fx (ours/libopenmpt %.2f)", RenderOpenmpt(s.path), mpt, ours / mpt);
#endif
    std::printf("\n");
  }
}

}  // namespace

BENCHMARK_CAPTURE(WholeSong, Ours_4Channel, RenderOurs, TheSongs().four)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeSong, Ours_8Channel, RenderOurs, TheSongs().eight)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeSong, Ours_Brask, RenderOurs, TheSongs().brask)->Unit(benchmark::kMillisecond);
#ifdef MUSIC_BENCH_HAVE_XMP
BENCHMARK_CAPTURE(WholeSong, Libxmp_4Channel, RenderXmp, TheSongs().four)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeSong, Libxmp_8Channel, RenderXmp, TheSongs().eight)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeSong, Libxmp_Brask, RenderXmp, TheSongs().brask)->Unit(benchmark::kMillisecond);
#endif
#ifdef MUSIC_BENCH_HAVE_OPENMPT
BENCHMARK_CAPTURE(WholeSong, Libopenmpt_4Channel, RenderOpenmpt, TheSongs().four)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeSong, Libopenmpt_8Channel, RenderOpenmpt, TheSongs().eight)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeSong, Libopenmpt_Brask, RenderOpenmpt, TheSongs().brask)->Unit(benchmark::kMillisecond);
#endif

// ---- Loading hostile files ----

namespace {

// Files of 16 MiB, the largest input the readers must load quickly, built to make them work as hard as
// they can: every count at the reader's limit, every sample as long as the player keeps, every pattern a
// row that never ends.
constexpr size_t kHostileSize = size_t(16) << 20;

// An S3M file of 256 patterns and Instruments samples of MaxSampleLength unsigned bytes, all 32 channels
// enabled; every pattern starts a row of Filler bytes that runs to the end of the file.
Bytes HostileS3M(uint8_t Filler, int Instruments) {
  Bytes b(kHostileSize, Filler);
  std::fill(b.begin(), b.begin() + 96, 0);
  std::memcpy(b.data() + 44, "SCRM", 4);
  Put16le(b, 32, MaxOrders);
  Put16le(b, 34, unsigned(Instruments));
  Put16le(b, 36, MaxPatterns);
  Put16le(b, 42, 2);
  b[49] = 6;
  b[50] = 125;
  for (int c = 0; c < 32; c++) b[64 + c] = uint8_t(c % 16);
  std::fill(b.begin() + 96, b.begin() + 96 + MaxOrders, 0);
  const size_t pointers = 96 + MaxOrders;
  const size_t firstHeader = (pointers + 2 * (Instruments + MaxPatterns) + 15) / 16 * 16;
  const size_t dataSpan = kHostileSize - (size_t(2) << 20) - MaxSampleLength;
  for (int i = 0; i < Instruments; i++) {
    const size_t head = firstHeader + 96 * size_t(i);
    std::fill(b.begin() + long(head), b.begin() + long(head) + 80, 0);
    Put16le(b, pointers + 2 * i, unsigned(head / 16));
    const size_t data = ((size_t(2) << 20) + dataSpan * size_t(i) / size_t(Instruments)) / 16;
    b[head + 13] = uint8_t(data >> 16);
    Put16le(b, head + 14, unsigned(data & 0xFFFF));
    Put32le(b, head + 16, MaxSampleLength);
    b[head + 28] = 64;
    Put32le(b, head + 32, 8363);
  }
  // The patterns start after the instrument headers, spread over the first MiB.
  const size_t firstPattern = firstHeader + 96 * size_t(Instruments);
  for (int p = 0; p < MaxPatterns; p++)
    Put16le(b, pointers + 2 * (Instruments + p),
            unsigned((firstPattern + ((size_t(1) << 20) - firstPattern) * size_t(p) / MaxPatterns) / 16));
  return b;
}

// An 8-channel MOD file whose 128 orders name pattern 255 and whose 31 samples are as long as a MOD
// sample can be: the largest file the MOD reader reads (4,588,542 bytes).
Bytes HostileMod() {
  ModFile f;
  f.SignatureText = "8CHN";
  f.Channels = 8;
  f.SongLength = 128;
  f.Orders.fill(255);
  f.PatternCount = 256;
  for (int p = 0; p < 256; p++)
    for (int r = 0; r < 64; r++)
      for (int c = 0; c < 8; c++) f.SetCell(p, r, c, 1 + (p + c) % 31, 856, 0xE, 0xD3);
  for (ModSample& s : f.Samples) s = {.LengthWords = 0xFFFF, .LoopStartWords = 0, .LoopLengthWords = 0xFFFF,
                                      .Data = Bytes(0x1FFFE, 0x55)};
  return f.Build();
}

struct HostileFiles {
  TempDir dir;
  std::string emptyPackets = dir.Write("empty-packets.s3m", HostileS3M(0x01, 0));
  std::string fullPackets = dir.Write("full-packets.s3m", HostileS3M(0xE1, 0));
  std::string everything = dir.Write("everything.s3m", HostileS3M(0xE1, MaxInstruments));
  std::string mod = dir.Write("hostile.mod", HostileMod());
};
HostileFiles& TheHostileFiles() {
  static HostileFiles files;
  return files;
}

// The file is named by a function, so that the hostile files are written only when their benchmarks run.
void LoadOnly(benchmark::State& state, std::string (*file)()) {
  const std::string path = file();
  if (path.empty()) {
    state.SkipWithError("file not available");
    return;
  }
  // Only Load is timed, not the set-up before it nor the release after it.
  for (auto _ : state) {
    state.PauseTiming();
    MOD* m = new MOD;
    m->Init("modfile", "quon", 1);
    state.ResumeTiming();
    const bool loaded = m->Load(path.c_str());
    state.PauseTiming();
    m->Done();
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("file did not load");
      return;
    }
  }
}

// A file of 1 GiB without the S3M signature (a hole on the disk), as the show might be given for its music:
// the MOD reader must refuse it from its size, without reading it. Load's time, and how far the process's
// peak resident size grew while it ran (in KiB; a read of the file would add a GiB).
void RefusedUnread(benchmark::State& state) {
  static TempDir dir;
  const std::string path = dir.Write("huge.mod", Bytes(1084, 0));
  if (truncate(path.c_str(), off_t(1) << 30) != 0) {
    state.SkipWithError("cannot make the 1 GiB file");
    return;
  }
  FreshModule fresh;
  MOD* m = fresh.m;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    if (m->Load(path.c_str())) {
      state.SkipWithError("the 1 GiB file loaded");
      break;
    }
  }
  getrusage(RUSAGE_SELF, &after);
  state.counters["peak_growth_KiB"] = double(after.ru_maxrss - before.ru_maxrss);
}

}  // namespace

BENCHMARK(RefusedUnread)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LoadOnly, S3M_16MiB_UnendingRowsOfEmptyPackets, [] { return TheHostileFiles().emptyPackets; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, S3M_16MiB_UnendingRowsOfFullPackets, [] { return TheHostileFiles().fullPackets; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, S3M_16MiB_UnendingRowsAnd99LongestSamples, [] { return TheHostileFiles().everything; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, MOD_Largest, [] { return TheHostileFiles().mod; })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, Brask, [] { return TheSongs().brask; })->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintComparison();
  return 0;
}
