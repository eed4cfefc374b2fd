// audio.h: where the emulated sound card's output goes: nowhere, a WAV file, or the sound device (SDL2)
// through a lock-free ring.
//
// The card calls start() and stop() from port writes on the main thread, and write() from its service,
// which on the real clock runs in the kick signal handler: write() takes no lock, allocates nothing and
// does no stdio. A pulling sink (the device) says through wanted() how many bytes it takes now; the
// others take whatever the card's timeline gives them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

class Machine;

// Frames as the sink receives them: 8-bit samples unsigned, 16-bit samples signed little-endian,
// channels interleaved.
struct AudioFormat {
  int rateHz = 0;
  int channels = 0;
  int bits = 0;
  int frameBytes() const { return channels * bits / 8; }
  bool operator==(const AudioFormat&) const = default;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void start(const AudioFormat& format) = 0;
  virtual void stop() {}
  virtual void write(const uint8_t* data, size_t bytes) = 0;
  virtual bool pulls() const { return false; }
  virtual size_t wanted() const { return 0; }
  virtual uint64_t underruns() const { return 0; }
  // Seconds of sound taken from the card that have not been heard yet (pulling sinks).
  virtual double latencySeconds() const { return 0; }
};

// A single-producer, single-consumer byte ring: one thread pushes, one pops, neither waits.
class ByteRing {
 public:
  explicit ByteRing(size_t capacityPow2);
  size_t size() const;
  size_t space() const { return capacity_ - size(); }
  size_t capacity() const { return capacity_; }
  size_t push(const uint8_t* data, size_t n);  // producer; returns the bytes taken
  size_t pop(uint8_t* out, size_t n);          // consumer; returns the bytes given
  void clear();                                // only while neither side runs

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_;
  std::atomic<size_t> head_{0};  // bytes ever pushed
  std::atomic<size_t> tail_{0};  // bytes ever popped
  static_assert(std::atomic<size_t>::is_always_lock_free);
};

std::unique_ptr<AudioSink> makeNullSink();
// Opens PATH for writing; null when it cannot. The file holds the format of the first start(). The
// first write that fails is reported in one line on the error stream and noted as lost output
// (output.h); no sound is written after it, and the header's sizes say what the file holds.
std::unique_ptr<AudioSink> makeWavSink(const std::string& path);
// The sound device; null when it cannot be opened (or SDL2 is not built in). It asks the machine for
// service (Machine::kick) when its ring runs low.
std::unique_ptr<AudioSink> openAudioDevice(Machine& machine);

}  // namespace pc
