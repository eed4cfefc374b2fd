// audio_sdl.cpp: the sound device through SDL2. SDL's audio thread pulls the card's frames from a
// lock-free ring and asks the machine for more when the ring runs low; the card fills it from its
// service on the main thread. Latency is the ring's target level plus SDL's buffer, and through a sound
// server the server's own buffer.
#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/machine.h"
#include "platform/signals_blocked.h"

namespace pc {

namespace {

constexpr int kTargetMs = 40;                  // the ring is kept this full
constexpr const char* kServerBufferMs = "40";  // what a sound server buffers after the ring
constexpr int kDeviceFrames = 512;             // SDL's buffer
constexpr size_t kRingBytes = 1 << 16;

// Sound libraries under SDL report a missing device on the error stream at length; the machine says it
// in one line of its own instead, so their output is dropped while SDL opens the device.
class ErrorStreamQuiet {
 public:
  ErrorStreamQuiet() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~ErrorStreamQuiet() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  ErrorStreamQuiet(const ErrorStreamQuiet&) = delete;
  ErrorStreamQuiet& operator=(const ErrorStreamQuiet&) = delete;

 private:
  int saved_;
};

class DeviceSink : public AudioSink {
 public:
  explicit DeviceSink(Machine& machine) : machine_(machine), ring_(kRingBytes) {}
  ~DeviceSink() override {
    close();
    SignalsBlocked blocked;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the device for `format`; false when SDL refuses.
  bool open(const AudioFormat& format) {
    close();
    SDL_AudioSpec want{};
    want.freq = format.rateHz;
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = Uint8(format.channels);
    want.samples = kDeviceFrames;
    want.callback = &DeviceSink::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    SignalsBlocked blocked;
    ErrorStreamQuiet quiet;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    format_ = format;
    silence_ = have.silence;
    deviceFrames_ = have.samples;
    int frame = format.frameBytes();
    target_.store(size_t(format.rateHz) * kTargetMs / 1000 * size_t(frame));
    return true;
  }

  void start(const AudioFormat& format) override {
    if (!(format == format_) && !open(format)) {
      std::fprintf(stderr, "zelvo: the sound device refused %d Hz; playing to nowhere\n", format.rateHz);
      failed_ = true;
    }
    if (failed_) return;
    SDL_LockAudioDevice(device_);
    ring_.clear();
    // Starts with the ring at its target level of silence, so the device never waits for the card.
    std::vector<uint8_t> silence(target_.load(), format.bits == 8 ? 0x80 : 0x00);
    ring_.push(silence.data(), silence.size());
    playing_.store(true);
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
  }

  void stop() override { playing_.store(false); }

  void write(const uint8_t* data, size_t bytes) override {
    if (!failed_) ring_.push(data, bytes);
  }

  bool pulls() const override { return !failed_; }

  size_t wanted() const override {
    size_t level = ring_.size();
    size_t target = target_.load();
    size_t frame = size_t(std::max(1, format_.frameBytes()));
    return level >= target ? 0 : (target - level) / frame * frame;
  }

  uint64_t underruns() const override { return underruns_.load(); }

  // The ring and one device buffer: what the device holds is not known beyond that.
  double latencySeconds() const override {
    if (failed_ || format_.rateHz == 0) return 0;
    double frames = double(ring_.size()) / format_.frameBytes() + deviceFrames_;
    return frames / format_.rateHz;
  }

 private:
  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<DeviceSink*>(user);
    size_t got = self->ring_.pop(stream, size_t(len));
    if (got < size_t(len)) {
      std::memset(stream + got, self->silence_, size_t(len) - got);
      if (self->playing_.load()) self->underruns_.fetch_add(1);
    }
    if (self->playing_.load() && self->ring_.size() < self->target_.load()) self->machine_.kick();
  }

  void close() {
    if (device_ == 0) return;
    SignalsBlocked blocked;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    format_ = AudioFormat{};
  }

  Machine& machine_;
  ByteRing ring_;
  SDL_AudioDeviceID device_ = 0;
  AudioFormat format_;
  uint8_t silence_ = 0;
  int deviceFrames_ = 0;
  bool failed_ = false;
  std::atomic<size_t> target_{0};
  std::atomic<bool> playing_{false};
  std::atomic<uint64_t> underruns_{0};
};

}  // namespace

std::unique_ptr<AudioSink> openAudioDevice(Machine& machine) {
  {
    SignalsBlocked blocked;
    ErrorStreamQuiet quiet;
    // SIGINT stays the program's: SDL must not install handlers of its own (which turn Control-C into
    // an event).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Through PulseAudio (or a server in its place) SDL asks for one device buffer of buffering at the
    // server, a dozen milliseconds, which a busy machine does not always refill in time: the server
    // then plays silence and skips sound to catch up. It is given as long as the ring's level instead,
    // unless the user has chosen a length.
    setenv("PULSE_LATENCY_MSEC", kServerBufferMs, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  }
  auto sink = std::make_unique<DeviceSink>(machine);  // from here on it quits the subsystem itself
  // The device is opened at once, in the format the card is most likely to ask for, so that a machine
  // without sound finds out before the show starts.
  if (!sink->open(AudioFormat{44100, 2, 16})) return nullptr;
  return sink;
}

}  // namespace pc
