// sb16.cpp: the emulated Sound Blaster 16: DSP command table, reset protocol, mixer, and playback from
// the 8237 to the audio sink with end-of-block interrupts.
#include "platform/sb16.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace pc {

namespace {
constexpr uint32_t kChunkBytes = 8192;   // DMA is moved through a buffer of this size
constexpr size_t kLogLimit = 1 << 16;    // the DSP log keeps the first bytes of a run
constexpr uint16_t kMinRateHz = 5000, kMaxRateHz = 45000;  // what the output-rate command accepts

// Frames per second from a time constant: it counts microseconds per sample, samples of all channels.
void rateOfTimeConstant(uint8_t tc, int channels, uint64_t* num, uint64_t* den) {
  *num = 1000000;
  *den = uint64_t(256 - tc) * uint64_t(channels);
}
}  // namespace

SoundBlaster16::SoundBlaster16(Machine& machine, const SoundCardConfig& config,
                               std::unique_ptr<AudioSink> sink)
    : machine_(machine), config_(config), sink_(sink ? std::move(sink) : makeNullSink()),
      chunk_(new uint8_t[kChunkBytes]) {
  log_.reserve(1024);
  resetMixer();
  machine_.ports().attach(config_.base, 16, this);
  machine_.addDevice(this);
}

SoundBlaster16::~SoundBlaster16() {
  machine_.removeDevice(this);
  machine_.ports().detach(this);
}

// ---------------------------------------------------------------------------------------------------
// Ports.

uint8_t SoundBlaster16::in8(uint16_t port) {
  switch (Reg(port - config_.base)) {
    case Reg::MixerIndex:
      return mixerIndex_;
    case Reg::MixerData:
      return readMixer();
    case Reg::ReadData:
      if (answerCount_ > 0) {
        lastAnswer_ = answers_[answerHead_];
        answerHead_ = (answerHead_ + 1) % int(sizeof answers_);
        answerCount_--;
      }
      return lastAnswer_;
    case Reg::WriteData:
      // Busy for one read after each write, as the DSP is while it takes a byte.
      if (busyNextRead_) {
        busyNextRead_ = false;
        return 0xFF;
      }
      return 0x7F;
    case Reg::ReadStatus:
      pending8_ = false;
      return answerCount_ > 0 ? 0xFF : 0x7F;
    case Reg::Ack16:
      pending16_ = false;
      return 0xFF;
    default:
      return 0xFF;
  }
}

void SoundBlaster16::out8(uint16_t port, uint8_t value) {
  switch (Reg(port - config_.base)) {
    case Reg::MixerIndex:
      mixerIndex_ = value;
      break;
    case Reg::MixerData:
      if (mixerIndex_ == 0x00) resetMixer();
      else if (mixerIndex_ < 0x80 || mixerIndex_ > 0x82) mixer_[mixerIndex_] = value;  // 0x80-0x82 are jumpers and status
      break;
    case Reg::Reset:
      reset(value);
      break;
    case Reg::WriteData:
      writeDsp(value);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------
// DSP.

const SoundBlaster16::Command* SoundBlaster16::commandTable() {
  static const std::array<Command, 256> table = [] {
    std::array<Command, 256> t{};
    auto set = [&t](int cmd, uint8_t args, void (SoundBlaster16::*run)()) { t[size_t(cmd)] = {args, run}; };
    set(0x10, 1, nullptr);  // direct output of one sample: nothing to play it on
    set(0x14, 2, &SoundBlaster16::cmdSingle8);
    set(0x1C, 0, &SoundBlaster16::cmdAuto8);
    set(0x40, 1, &SoundBlaster16::cmdTimeConstant);
    set(0x41, 2, &SoundBlaster16::cmdOutputRate);
    set(0x42, 2, &SoundBlaster16::cmdOutputRate);
    set(0x48, 2, &SoundBlaster16::cmdBlockSize);
    set(0x90, 0, &SoundBlaster16::cmdHighSpeedAuto8);
    set(0x91, 0, &SoundBlaster16::cmdHighSpeedSingle8);
    for (int cmd = 0xB0; cmd <= 0xCF; cmd++) set(cmd, 3, &SoundBlaster16::cmdGeneric);
    set(0xD0, 0, &SoundBlaster16::cmdPause);
    set(0xD1, 0, &SoundBlaster16::cmdSpeakerOn);
    set(0xD3, 0, &SoundBlaster16::cmdSpeakerOff);
    set(0xD4, 0, &SoundBlaster16::cmdContinue);
    set(0xD5, 0, &SoundBlaster16::cmdPause);
    set(0xD6, 0, &SoundBlaster16::cmdContinue);
    set(0xD8, 0, &SoundBlaster16::cmdSpeakerStatus);
    set(0xD9, 0, &SoundBlaster16::cmdExitAuto);
    set(0xDA, 0, &SoundBlaster16::cmdExitAuto);
    set(0xE0, 1, &SoundBlaster16::cmdIdentify);
    set(0xE1, 0, &SoundBlaster16::cmdVersion);
    set(0xF2, 0, &SoundBlaster16::cmdForceIrq8);
    set(0xF3, 0, &SoundBlaster16::cmdForceIrq16);
    return t;
  }();
  return table.data();
}

void SoundBlaster16::writeDsp(uint8_t value) {
  if (log_.size() < kLogLimit) log_.push_back(value);
  busyNextRead_ = true;
  if (resetting_) return;
  if (argsWanted_ < 0) {
    command_ = value;
    const Command& cmd = commandTable()[value];
    if (cmd.args == 0) {
      if (cmd.run) (this->*cmd.run)();
      return;
    }
    argsWanted_ = cmd.args;
    argsHave_ = 0;
    return;
  }
  args_[argsHave_++] = value;
  if (argsHave_ < argsWanted_) return;
  argsWanted_ = -1;
  const Command& cmd = commandTable()[command_];
  if (cmd.run) (this->*cmd.run)();
}

void SoundBlaster16::answer(uint8_t value) {
  if (answerCount_ == int(sizeof answers_)) return;
  answers_[(answerHead_ + answerCount_) % int(sizeof answers_)] = value;
  answerCount_++;
}

// Writing 1 holds the DSP in reset; writing 0 afterwards lets it go, and it answers 0xAA.
void SoundBlaster16::reset(uint8_t value) {
  if (value & 1) {
    resetting_ = true;
    stopPlayback();
    answerHead_ = answerCount_ = 0;
    argsWanted_ = -1;
    pending8_ = pending16_ = false;
    speaker_ = false;
    blockSize8_ = 0x800;
    return;
  }
  if (!resetting_) return;
  resetting_ = false;
  answer(0xAA);
}

void SoundBlaster16::cmdTimeConstant() {
  timeConstant_ = arg(0);
  rateFromTimeConstant_ = true;
}

void SoundBlaster16::cmdOutputRate() {
  outputRate_ = std::clamp<uint16_t>(uint16_t(arg(0) << 8 | arg(1)), kMinRateHz, kMaxRateHz);
  rateFromTimeConstant_ = false;
}

void SoundBlaster16::cmdBlockSize() { blockSize8_ = uint32_t(arg(0) | arg(1) << 8) + 1; }

// The 8-bit commands of the earlier cards play unsigned data, in stereo when the mixer says so.
void SoundBlaster16::cmdSingle8() {
  begin(false, false, mixer_[0x0E] & 0x02, false, uint32_t(arg(0) | arg(1) << 8) + 1, true);
}
void SoundBlaster16::cmdAuto8() { begin(false, true, mixer_[0x0E] & 0x02, false, blockSize8_, true); }
void SoundBlaster16::cmdHighSpeedAuto8() { begin(false, true, mixer_[0x0E] & 0x02, false, blockSize8_, true); }
void SoundBlaster16::cmdHighSpeedSingle8() { begin(false, false, mixer_[0x0E] & 0x02, false, blockSize8_, true); }

// 0xBx (16-bit) and 0xCx (8-bit): bit 3 input, bit 2 auto-initialise; the mode byte has bit 5 stereo
// and bit 4 signed; the length counts samples, minus one.
void SoundBlaster16::cmdGeneric() {
  if (command_ & 0x08) return;  // recording: there is nothing to record
  bool sixteen = command_ < 0xC0;
  uint32_t samples = uint32_t(arg(1) | arg(2) << 8) + 1;
  begin(sixteen, command_ & 0x04, arg(0) & 0x20, arg(0) & 0x10, samples * (sixteen ? 2 : 1), false);
}

void SoundBlaster16::cmdSpeakerOn() { speaker_ = true; }
void SoundBlaster16::cmdSpeakerOff() { speaker_ = false; }
void SoundBlaster16::cmdSpeakerStatus() { answer(speaker_ ? 0xFF : 0x00); }

void SoundBlaster16::cmdPause() {
  if (!play_.active || play_.paused || play_.sixteen != (command_ == 0xD5)) return;
  uint64_t elapsed = framesAt(machine_.now());
  elapsed = elapsed > play_.framesBefore ? elapsed - play_.framesBefore : 0;
  play_.framesLeft -= std::min(elapsed, play_.framesLeft);
  play_.framesBefore = 0;
  play_.paused = true;
}

void SoundBlaster16::cmdContinue() {
  if (!play_.active || !play_.paused || play_.sixteen != (command_ == 0xD6)) return;
  play_.start = machine_.now();
  play_.paused = false;
}

// The block that plays goes on to its end; then playback stops.
void SoundBlaster16::cmdExitAuto() {
  if (play_.active && play_.sixteen == (command_ == 0xD9)) play_.autoInit = false;
}

void SoundBlaster16::cmdIdentify() { answer(uint8_t(~arg(0))); }

void SoundBlaster16::cmdVersion() {
  answer(4);
  answer(5);
}

void SoundBlaster16::cmdForceIrq8() { raise(false); }
void SoundBlaster16::cmdForceIrq16() { raise(true); }

// ---------------------------------------------------------------------------------------------------
// Mixer.

void SoundBlaster16::resetMixer() { std::memset(mixer_, 0, sizeof mixer_); }

uint8_t SoundBlaster16::readMixer() const {
  switch (mixerIndex_) {
    case 0x80: {  // interrupt jumper
      switch (config_.irq) {
        case 2: case 9: return 0x01;
        case 5: return 0x02;
        case 7: return 0x04;
        case 10: return 0x08;
        default: return 0x00;
      }
    }
    case 0x81:  // DMA jumpers
      return uint8_t((1 << config_.dma8) | (config_.dma16 >= 5 ? 1 << config_.dma16 : 0));
    case 0x82:  // interrupt status
      return uint8_t((pending8_ ? 0x01 : 0) | (pending16_ ? 0x02 : 0));
    default:
      return mixer_[mixerIndex_];
  }
}

// ---------------------------------------------------------------------------------------------------
// Playback.

void SoundBlaster16::begin(bool sixteen, bool autoInit, bool stereo, bool signedData, uint32_t bytes,
                           bool timeConstantRate) {
  bool wasActive = play_.active;
  AudioFormat before = play_.format;
  Playback p;
  p.active = true;
  p.autoInit = autoInit;
  p.sixteen = sixteen;
  p.signedData = signedData;
  p.dma = sixteen ? config_.dma16 : config_.dma8;
  int channels = stereo ? 2 : 1;
  if (timeConstantRate || rateFromTimeConstant_) {
    rateOfTimeConstant(timeConstant_, channels, &p.rateNum, &p.rateDen);
  } else {
    p.rateNum = outputRate_ ? outputRate_ : kMinRateHz;
    p.rateDen = 1;
  }
  p.format.channels = channels;
  p.format.bits = sixteen ? 16 : 8;
  p.format.rateHz = int((p.rateNum + p.rateDen / 2) / p.rateDen);
  p.blockBytes = std::max<uint32_t>(bytes, uint32_t(p.format.frameBytes()));
  p.framesLeft = p.blockBytes / uint32_t(p.format.frameBytes());
  p.start = machine_.now();
  play_ = p;
  if (!wasActive || !(before == p.format)) sink_->start(p.format);
}

void SoundBlaster16::stopPlayback() {
  if (!play_.active) return;
  play_.active = false;
  sink_->stop();
}

uint64_t SoundBlaster16::timeOfFrame(uint64_t frames) const {
  unsigned __int128 t = (unsigned __int128)frames * kTimerHz * play_.rateDen;
  return play_.start + uint64_t((t + play_.rateNum - 1) / play_.rateNum);
}

uint64_t SoundBlaster16::framesAt(uint64_t now) const {
  if (now <= play_.start) return 0;
  unsigned __int128 t = (unsigned __int128)(now - play_.start) * play_.rateNum;
  return uint64_t(t / ((unsigned __int128)kTimerHz * play_.rateDen));
}

uint64_t SoundBlaster16::nextEvent() const {
  if (!play_.active || play_.paused || sink_->pulls()) return UINT64_MAX;
  return timeOfFrame(play_.framesBefore + play_.framesLeft);
}

void SoundBlaster16::service(uint64_t now) {
  if (sink_->pulls()) {
    // As much as the device wants, but never past a block end whose interrupt has not been taken yet:
    // the handler refills the half that just played before the card reads on into it.
    while (play_.active && !play_.paused) {
      uint32_t n = uint32_t(std::min<size_t>(sink_->wanted(), play_.blockBytes - play_.blockDone));
      if (n == 0) return;
      move(n);
      play_.blockDone += n;
      if (play_.blockDone < play_.blockBytes) continue;
      uint64_t before = raised_;
      endOfBlock();
      if (raised_ != before) return;
    }
    return;
  }
  while (play_.active && !play_.paused && nextEvent() <= now) {
    move(play_.blockBytes - play_.blockDone);
    play_.framesBefore += play_.framesLeft;
    play_.framesLeft = play_.blockBytes / uint32_t(play_.format.frameBytes());
    uint64_t before = raised_;
    endOfBlock();
    if (raised_ != before) return;  // delivered before the next block is taken
  }
}

void SoundBlaster16::move(uint32_t bytes) {
  uint8_t* buf = chunk_.get();
  // Silence in the data's own format, for what the DMA channel does not deliver.
  uint8_t fill8 = play_.signedData ? 0x00 : 0x80;
  while (bytes > 0) {
    uint32_t n = std::min(bytes, kChunkBytes);
    size_t got = machine_.dma().read(play_.dma, buf, n);
    if (play_.sixteen) {
      for (size_t i = got; i < n; i++) buf[i] = (i & 1) && !play_.signedData ? 0x80 : 0x00;
      if (!play_.signedData)
        for (size_t i = 1; i < n; i += 2) buf[i] ^= 0x80;
    } else {
      std::memset(buf + got, fill8, n - got);
      if (play_.signedData)
        for (size_t i = 0; i < n; i++) buf[i] ^= 0x80;
    }
    sink_->write(buf, n);
    bytes -= n;
  }
}

void SoundBlaster16::endOfBlock() {
  blocks_++;
  play_.blockDone = 0;
  raise(play_.sixteen);
  if (!play_.autoInit) stopPlayback();
}

void SoundBlaster16::raise(bool sixteen) {
  bool& pending = sixteen ? pending16_ : pending8_;
  if (pending) {
    heldBack_++;
    return;
  }
  pending = true;
  raised_++;
  machine_.pic().raise(config_.irq);
}

// ---------------------------------------------------------------------------------------------------

std::unique_ptr<TimedDevice> createSoundCard(Machine& machine) {
  const Config& config = machine.config();
  if (!config.soundCard.present) return nullptr;
  std::unique_ptr<AudioSink> sink;
  switch (config.audio) {
    case AudioMode::None:
      break;
    case AudioMode::Wav:
      sink = makeWavSink(config.wavPath);
      if (!sink) std::fprintf(stderr, "zelvo: cannot write %s; sound plays to nowhere\n", config.wavPath.c_str());
      break;
    case AudioMode::Auto:
    case AudioMode::Device:
      // The virtual clock has no sample clock to follow: its sound can only go to a file or nowhere.
      if (config.clock == ClockMode::Virtual) {
        if (config.audio == AudioMode::Device)
          std::fprintf(stderr, "zelvo: no sound device on the virtual clock; sound plays to nowhere\n");
        break;
      }
      sink = openAudioDevice(machine);
      if (!sink) std::fprintf(stderr, "zelvo: no sound device could be opened; sound plays to nowhere\n");
      break;
  }
  return std::make_unique<SoundBlaster16>(machine, config.soundCard, std::move(sink));
}

}  // namespace pc
