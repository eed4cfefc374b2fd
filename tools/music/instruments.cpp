// instruments.cpp: synthesis of every instrument as signed 8-bit samples. Drums are one-shot; the
// pitched instruments that sustain loop over a whole number of cycles of every partial, so that the
// loop is seamless; pads are just-intonation chords of detuned band-limited saws.
#include "tools/music/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brask {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Deterministic white noise in [-1, 1).
class Noise {
 public:
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
  }
 private:
  uint32_t state = 0x2545F491u;
};

// One-pole low-pass, coefficient from a cut-off frequency.
struct LowPass {
  double a, y = 0;
  LowPass(double cutoff, double rate) : a(1 - std::exp(-kTwoPi * cutoff / rate)) {}
  double operator()(double x) { y += a * (x - y); return y; }
};

// Scales a signal to the given peak and rounds it to signed bytes.
std::vector<int8_t> toBytes(const std::vector<double>& s, double peak = 127.0) {
  double max = 1e-9;
  for (double v : s) max = std::max(max, std::abs(v));
  std::vector<int8_t> out(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    long v = std::lround(s[i] / max * peak);
    out[i] = int8_t(std::clamp<long>(v, -128, 127));
  }
  return out;
}

Instrument oneShot(const char* name, const char* file, std::vector<double> s, uint32_t rate, uint8_t vol) {
  Instrument in;
  in.name = name;
  in.fileName = file;
  in.data = toBytes(s);
  in.c4Speed = rate;
  in.volume = vol;
  return in;
}

// A sample that plays an attack of `attack` values and then loops the `loop` values after it.
Instrument looped(const char* name, const char* file, const std::vector<double>& s, size_t attack,
                  uint32_t rate, uint8_t vol) {
  Instrument in = oneShot(name, file, s, rate, vol);
  in.loops = true;
  in.loopStart = uint32_t(attack);
  in.loopEnd = uint32_t(s.size());
  return in;
}

// ---- drums -------------------------------------------------------------------------------------

Instrument kick() {
  const double rate = 22050;
  size_t n = size_t(0.45 * rate);
  std::vector<double> s(n);
  double phase = 0;
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    double f = 48 + 130 * std::exp(-t / 0.035);
    phase += kTwoPi * f / rate;
    double body = std::sin(phase) * std::exp(-t / 0.22);
    double click = t < 0.004 ? (1 - t / 0.004) * 0.6 : 0;
    s[i] = std::tanh(1.6 * (body + click));
  }
  return oneShot("kick", "kick.smp", s, uint32_t(rate), 64);
}

Instrument snare() {
  const double rate = 22050;
  size_t n = size_t(0.32 * rate);
  std::vector<double> s(n);
  Noise noise;
  LowPass lp(6000, rate), body(900, rate);
  double phase = 0;
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    phase += kTwoPi * (185 + 60 * std::exp(-t / 0.01)) / rate;
    double tone = std::sin(phase) * std::exp(-t / 0.045);
    double w = noise.next();
    double bright = lp(w) - 0.6 * body(w);  // a band of noise, without its low end
    s[i] = 0.8 * tone + 1.3 * bright * std::exp(-t / 0.09);
  }
  return oneShot("snare", "snare.smp", s, uint32_t(rate), 64);
}

// Hats: the classic six square waves at unrelated pitches, mixed with noise and high-passed.
std::vector<double> metal(size_t n, double rate, double decay, uint32_t seed) {
  static const double freqs[6] = {2 * 205.3, 2 * 304.4, 2 * 369.6, 2 * 522.7, 2 * 540.0, 2 * 800.0};
  std::vector<double> s(n);
  Noise noise;
  for (uint32_t k = 0; k < seed; k++) noise.next();
  LowPass lp(3500, rate);
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    double m = 0;
    for (double f : freqs) m += std::sin(kTwoPi * f * 4.0 * t) > 0 ? 1 : -1;
    double x = 0.12 * m + noise.next();
    double high = x - lp(x);
    s[i] = high * std::exp(-t / decay) * std::min(1.0, t / 0.0008);
  }
  return s;
}

Instrument closedHat() {
  const double rate = 44100;
  return oneShot("closed hat", "hatc.smp", metal(size_t(0.09 * rate), rate, 0.022, 1), uint32_t(rate), 64);
}

Instrument openHat() {
  const double rate = 44100;
  return oneShot("open hat", "hato.smp", metal(size_t(0.5 * rate), rate, 0.16, 7), uint32_t(rate), 64);
}

Instrument clap() {
  const double rate = 22050;
  size_t n = size_t(0.3 * rate);
  std::vector<double> s(n);
  Noise noise;
  LowPass lo(2600, rate), hi(700, rate);
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    double w = noise.next();
    double band = lo(w) - hi(w);
    // Three quick bursts, then the tail of the room.
    double env = 0;
    for (int k = 0; k < 3; k++) {
      double tk = t - 0.011 * k;
      if (tk >= 0) env = std::max(env, std::exp(-tk / 0.006));
    }
    double tail = t >= 0.022 ? std::exp(-(t - 0.022) / 0.085) : 0;
    s[i] = band * std::max(env, tail);
  }
  return oneShot("clap", "clap.smp", s, uint32_t(rate), 64);
}

Instrument crash() {
  const double rate = 32000;
  size_t n = 60000;
  std::vector<double> s(n);
  Noise noise;
  LowPass lp(4000, rate), lp2(9000, rate);
  double ring[4] = {0, 0, 0, 0};
  static const double rf[4] = {3150, 4420, 5870, 7300};
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    double w = noise.next();
    double x = lp2(w) - lp(w);
    double m = 0;
    for (int k = 0; k < 4; k++) { ring[k] = std::sin(kTwoPi * rf[k] * t); m += ring[k]; }
    double env = std::exp(-t / 0.55) * std::min(1.0, t / 0.002);
    s[i] = (x + 0.05 * m * std::exp(-t / 0.2)) * env;
  }
  return oneShot("crash", "crash.smp", s, uint32_t(rate), 64);
}

Instrument tom() {
  const double rate = 22050;
  size_t n = size_t(0.5 * rate);
  std::vector<double> s(n);
  Noise noise;
  LowPass lp(1500, rate);
  double phase = 0;
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    // At C-4 the tom sounds near 130 Hz; lower and higher notes tune it.
    phase += kTwoPi * (130 + 70 * std::exp(-t / 0.05)) / rate;
    s[i] = std::tanh(1.3 * std::sin(phase) * std::exp(-t / 0.16)) + 0.15 * lp(noise.next()) * std::exp(-t / 0.03);
  }
  return oneShot("tom", "tom.smp", s, uint32_t(rate), 64);
}

// Noise through a resonant band that climbs over four seconds, growing louder: the build-up sweep.
Instrument riser() {
  const double rate = 16000;
  size_t n = size_t(3.8 * rate);
  std::vector<double> s(n);
  Noise noise;
  double low = 0, band = 0;
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    double x = t / 3.8;
    double f = 250 * std::pow(24.0, x);
    double g = 2 * std::sin(kPi * f / rate);
    double q = 0.18;
    double w = noise.next();
    double high = w - low - q * band;
    band += g * high;
    low += g * band;
    double env = x * x * (1 - std::exp(-(1 - x) * 40));
    s[i] = band * env;
  }
  return oneShot("riser", "riser.smp", s, uint32_t(rate), 64);
}

// ---- pitched instruments ------------------------------------------------------------------------

// A band-limited saw of `cycles` cycles over `length` values, up to `harmonics` partials with a
// gentle roll-off from `bright` on.
double sawAt(double pos, double cycles, double length, int harmonics, double rolloff) {
  double x = kTwoPi * cycles * pos / length;
  double v = 0;
  for (int h = 1; h <= harmonics; h++) v += std::sin(h * x) / h * std::exp(-rolloff * (h - 1));
  return v;
}

// Bass: a saw and a square an octave apart whose brightness falls over the attack; the last part
// loops a whole number of cycles.
Instrument bass() {
  const int period = 240;                     // values per cycle at C-4
  const uint32_t rate = uint32_t(std::lround(kMiddleC * period));
  const int attackCycles = 48, loopCycles = 4;
  std::vector<double> s;
  for (int c = 0; c < attackCycles + loopCycles; c++) {
    double k = std::min(1.0, double(c) / attackCycles);
    int harmonics = int(28 - 18 * k);
    double rolloff = 0.10 + 0.12 * k;
    for (int i = 0; i < period; i++) {
      double pos = double(i) / period;
      double saw = 0, sub = std::sin(kTwoPi * pos * 0.5 + kPi * (c % 2));
      for (int h = 1; h <= harmonics; h++) saw += std::sin(kTwoPi * h * pos) / h * std::exp(-rolloff * (h - 1));
      s.push_back(0.7 * saw + 0.55 * sub);
    }
  }
  // The sub-octave sine needs two cycles of the saw to close, so the loop holds an even count.
  return looped("bass", "bass.smp", s, size_t(attackCycles) * period, rate, 64);
}

// Lead: two detuned pulse-like waves (saw minus a shifted saw), looping over 100 and 101 cycles.
Instrument lead() {
  const int period = 128;
  const uint32_t rate = uint32_t(std::lround(kMiddleC * period));
  const int loopCycles = 100;
  const double length = double(period) * loopCycles;
  size_t attack = 8 * period;
  std::vector<double> s;
  for (size_t i = 0; i < attack + size_t(length); i++) {
    double pos = double(i);
    double a = sawAt(pos, loopCycles, length, 12, 0.05) - 0.6 * sawAt(pos + length * 0.3 / loopCycles, loopCycles, length, 12, 0.05);
    double b = sawAt(pos, loopCycles + 1, length, 12, 0.05) - 0.6 * sawAt(pos + length * 0.45 / (loopCycles + 1), loopCycles + 1, length, 12, 0.05);
    double env = i < attack ? 0.3 + 0.7 * double(i) / double(attack) : 1.0;
    s.push_back((a + 0.8 * b) * env);
  }
  return looped("lead", "lead.smp", s, attack, rate, 64);
}

// Additive one-shot: partials (ratio, level, decay time) at the C-4 pitch.
struct Partial { double ratio, level, decay; };

std::vector<double> additive(const std::vector<Partial>& partials, double seconds, double rate, double attack) {
  size_t n = size_t(seconds * rate);
  std::vector<double> s(n);
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / rate;
    double v = 0;
    for (const Partial& p : partials) v += p.level * std::sin(kTwoPi * kMiddleC * p.ratio * t) * std::exp(-t / p.decay);
    s[i] = v * std::min(1.0, t / attack);
  }
  return s;
}

Instrument pluck() {
  const double rate = kMiddleC * 128;
  std::vector<Partial> p;
  for (int h = 1; h <= 14; h++) p.push_back({double(h), 1.0 / h, 0.5 / (1 + 0.45 * (h - 1))});
  return oneShot("pluck", "pluck.smp", additive(p, 0.9, rate, 0.002), uint32_t(std::lround(rate)), 64);
}

Instrument bell() {
  const double rate = kMiddleC * 128;
  std::vector<Partial> p = {{1, 1.0, 1.6}, {2.0, 0.35, 1.0}, {2.76, 0.3, 0.6}, {4.07, 0.18, 0.35},
                            {5.43, 0.1, 0.22}, {8.0, 0.05, 0.12}};
  return oneShot("bell", "bell.smp", additive(p, 1.9, rate, 0.003), uint32_t(std::lround(rate)), 64);
}

Instrument marimba() {
  const double rate = kMiddleC * 128;
  std::vector<Partial> p = {{1, 1.0, 0.28}, {3.93, 0.35, 0.06}, {9.2, 0.12, 0.02}};
  return oneShot("marimba", "marimba.smp", additive(p, 0.6, rate, 0.001), uint32_t(std::lround(rate)), 64);
}

// Pads: a chord of just intervals (each tone a whole number of cycles per loop), three detuned
// saws per tone, a slow attack ahead of the loop.
Instrument pad(const char* name, const char* file, const std::vector<int>& tones) {
  const int period = 128;
  const uint32_t rate = uint32_t(std::lround(kMiddleC * period));
  const int rootCycles = 240;   // tones are given in cycles per loop of 240 root cycles
  const double length = double(period) * rootCycles;
  size_t attack = size_t(0.35 * rate);
  std::vector<double> s;
  for (size_t i = 0; i < attack + size_t(length); i++) {
    double pos = double(i);
    double v = 0;
    for (int tone : tones) {
      double cycles = double(tone);
      for (int d = -1; d <= 1; d++) v += sawAt(pos, cycles + d, length, 8, 0.22) * (d == 0 ? 1.0 : 0.8);
    }
    double x = i < attack ? double(i) / double(attack) : 1.0;
    s.push_back(v * x * x);
  }
  return looped(name, file, s, attack, rate, 64);
}

}  // namespace

std::vector<Instrument> makeInstruments() {
  std::vector<Instrument> v;
  v.push_back(kick());
  v.push_back(snare());
  v.push_back(closedHat());
  v.push_back(openHat());
  v.push_back(clap());
  v.push_back(crash());
  v.push_back(tom());
  v.push_back(riser());
  v.push_back(bass());
  v.push_back(lead());
  v.push_back(pluck());
  v.push_back(bell());
  v.push_back(marimba());
  // Chord tones in cycles per loop of 240 root cycles: just thirds 6/5 and 5/4, fifth 3/2, minor
  // seventh 9/5, major seventh 15/8.
  v.push_back(pad("pad minor", "padmin.smp", {240, 288, 360}));
  v.push_back(pad("pad major", "padmaj.smp", {240, 300, 360}));
  v.push_back(pad("pad minor 7", "padmi7.smp", {240, 288, 360, 432}));
  v.push_back(pad("pad major 7", "padma7.smp", {240, 300, 360, 450}));
  return v;
}

}  // namespace brask
