// audio.cpp: the ring between the card and the device, the null sink and the WAV sink.
#include "platform/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/output.h"

namespace pc {

ByteRing::ByteRing(size_t capacityPow2) : data_(new uint8_t[capacityPow2]()), capacity_(capacityPow2) {}

size_t ByteRing::size() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }

size_t ByteRing::push(const uint8_t* data, size_t n) {
  size_t head = head_.load(std::memory_order_relaxed);
  size_t tail = tail_.load(std::memory_order_acquire);
  n = std::min(n, capacity_ - (head - tail));
  size_t at = head & (capacity_ - 1);
  size_t first = std::min(n, capacity_ - at);
  std::memcpy(&data_[at], data, first);
  std::memcpy(&data_[0], data + first, n - first);
  head_.store(head + n, std::memory_order_release);
  return n;
}

size_t ByteRing::pop(uint8_t* out, size_t n) {
  size_t tail = tail_.load(std::memory_order_relaxed);
  size_t head = head_.load(std::memory_order_acquire);
  n = std::min(n, head - tail);
  size_t at = tail & (capacity_ - 1);
  size_t first = std::min(n, capacity_ - at);
  std::memcpy(out, &data_[at], first);
  std::memcpy(out + first, &data_[0], n - first);
  tail_.store(tail + n, std::memory_order_release);
  return n;
}

void ByteRing::clear() { tail_.store(head_.load()); }

namespace {

class NullSink : public AudioSink {
 public:
  void start(const AudioFormat&) override {}
  void write(const uint8_t*, size_t) override {}
};

// Writes the header with zero sizes at once and the real sizes when the sink closes, so that a run
// cut short still leaves a file that names its format. Writes go straight to the descriptor: the card
// writes from a signal handler, where only write(2) and friends are safe.
//
// The first write that fails (data, header or close) is reported on the spot, from the handler too: the
// line is put together in a buffer made beforehand, with the reason from strerrordesc_np (a table
// look-up that neither allocates nor translates), and goes out in one write(2). From then on no more
// sound is written, so the file keeps a whole prefix of it, and the header's sizes are those of the
// bytes that reached the file.
class WavSink : public AudioSink {
 public:
  WavSink(int fd, const std::string& path) : fd_(fd), line_("zelvo: cannot write " + path + ": ") {
    prefixLength_ = line_.size();
    line_.resize(prefixLength_ + kReasonRoom);
    writeHeader();
  }
  ~WavSink() override {
    writeHeader();
    if (::close(fd_) != 0) fail(errno);
  }
  void start(const AudioFormat& format) override {
    if (format_.rateHz != 0) return;
    format_ = format;
    writeHeader();
  }
  void write(const uint8_t* data, size_t bytes) override {
    if (failed_) return;
    while (bytes > 0) {
      ssize_t n = ::write(fd_, data, bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fail(n < 0 ? errno : EIO);
        break;
      }
      data += n;
      bytes -= size_t(n);
      dataBytes_ += uint64_t(n);
    }
    writeSizes();
  }

 private:
  static constexpr size_t kReasonRoom = 128;

  static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
  }
  static void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }
  // Notes the loss and reports the first failure in one line; safe in a signal handler (the line's
  // room was reserved on the main thread).
  void fail(int error) {
    noteLostOutput();
    if (failed_.exchange(true)) return;
    const char* reason = strerrordesc_np(error);
    if (!reason) reason = "unknown error";
    size_t length = std::min(std::strlen(reason), kReasonRoom - 1);
    char* out = line_.data() + prefixLength_;
    std::memcpy(out, reason, length);
    out[length] = '\n';
    ssize_t written = ::write(STDERR_FILENO, line_.data(), prefixLength_ + length + 1);
    (void)written;  // nowhere left to say that the console failed too
  }
  // Keeps the two sizes current, so that the file is whole even when the program ends without
  // closing the sink.
  void writeSizes() {
    uint8_t riff[4], data[4];
    uint32_t size = uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
    put32(riff, 36 + size);
    put32(data, size);
    if (::pwrite(fd_, riff, 4, 4) != 4 || ::pwrite(fd_, data, 4, 40) != 4) fail(errno);
  }
  void writeHeader() {
    uint8_t h[44];
    uint32_t data = uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
    int channels = format_.channels ? format_.channels : 2;
    int bits = format_.bits ? format_.bits : 16;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, uint16_t(channels));
    put32(h + 24, uint32_t(format_.rateHz));
    put32(h + 28, uint32_t(format_.rateHz * channels * bits / 8));
    put16(h + 32, uint16_t(channels * bits / 8));
    put16(h + 34, uint16_t(bits));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    if (::pwrite(fd_, h, sizeof h, 0) != ssize_t(sizeof h)) {
      fail(errno);
      return;
    }
    if (::lseek(fd_, 0, SEEK_CUR) < ssize_t(sizeof h)) ::lseek(fd_, sizeof h, SEEK_SET);
  }

  int fd_;
  AudioFormat format_;
  uint64_t dataBytes_ = 0;
  std::string line_;  // "zelvo: cannot write PATH: ", then room for the reason
  size_t prefixLength_ = 0;
  std::atomic<bool> failed_{false};
};

}  // namespace

std::unique_ptr<AudioSink> makeNullSink() { return std::make_unique<NullSink>(); }

std::unique_ptr<AudioSink> makeWavSink(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<WavSink>(fd, path);
}

#ifndef ZELVO_HAVE_SDL2
std::unique_ptr<AudioSink> openAudioDevice(Machine&) { return nullptr; }
#endif

}  // namespace pc
