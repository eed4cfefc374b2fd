// sb16.h: the emulated Sound Blaster 16 (DSP 4.05) and its mixer.
//
// The card owns 16 ports from its base. It answers the DSP reset, reports version 4.05, keeps a log of
// every byte written to the DSP, and plays what its 8237 channel hands it: 8-bit unsigned or signed,
// 16-bit signed or unsigned, mono or stereo, single-cycle or auto-initialised, raising its IRQ at the
// end of each block, but never again before the previous interrupt of that width is acknowledged
// (+0xE for 8-bit, +0xF for 16-bit). Unknown commands are ignored.
//
// Time: with a sink that takes what it is given (none, WAV), the card keeps a timeline of its own at
// the programmed rate: nextEvent() is the end of the current block, computed from the frame count
// since playback started, so nothing drifts. With a pulling sink (the sound device), the card moves
// frames whenever the sink wants them and has no timed events; the device's sample clock paces it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/machine.h"

namespace pc {

class SoundBlaster16 : public PortDevice, public TimedDevice {
 public:
  SoundBlaster16(Machine& machine, const SoundCardConfig& config, std::unique_ptr<AudioSink> sink);
  ~SoundBlaster16() override;
  SoundBlaster16(const SoundBlaster16&) = delete;
  SoundBlaster16& operator=(const SoundBlaster16&) = delete;

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t nextEvent() const override;
  void service(uint64_t now) override;

  // Ports, relative to the base.
  enum class Reg : uint16_t {
    MixerIndex = 0x4,
    MixerData = 0x5,
    Reset = 0x6,
    ReadData = 0xA,
    WriteData = 0xC,   // reads: bit 7 set while busy
    ReadStatus = 0xE,  // bit 7 set when data is ready; reading acknowledges an 8-bit interrupt
    Ack16 = 0xF,
  };

  // Inspection.
  const SoundCardConfig& config() const { return config_; }
  const std::vector<uint8_t>& dspLog() const { return log_; }  // commands and their argument bytes
  void clearDspLog() { log_.clear(); }
  uint8_t mixer(uint8_t reg) const { return mixer_[reg]; }
  bool speakerOn() const { return speaker_; }
  bool playing() const { return play_.active && !play_.paused; }
  AudioFormat format() const { return play_.format; }
  uint32_t blockBytes() const { return play_.blockBytes; }
  bool interruptPending8() const { return pending8_; }
  bool interruptPending16() const { return pending16_; }
  uint64_t blocksPlayed() const { return blocks_; }
  uint64_t interruptsRaised() const { return raised_; }
  uint64_t interruptsHeldBack() const { return heldBack_; }  // block ends while one was unacknowledged
  uint64_t underruns() const { return sink_->underruns(); }
  AudioSink& sink() { return *sink_; }

 private:
  struct Command {
    uint8_t args = 0;
    void (SoundBlaster16::*run)() = nullptr;
  };
  static const Command* commandTable();

  struct Playback {
    bool active = false;
    bool paused = false;
    bool autoInit = false;
    bool sixteen = false;     // 16-bit samples through the high channel
    bool signedData = false;
    int dma = 0;
    uint32_t blockBytes = 0;
    uint32_t blockDone = 0;   // bytes of the current block already moved (pulling sinks)
    AudioFormat format;
    uint64_t rateNum = 0, rateDen = 1;  // frames per second, as a fraction
    // The timeline: frames counted since timer count `start`; the current block ends after
    // `framesBefore + framesLeft` frames.
    uint64_t start = 0;
    uint64_t framesBefore = 0;
    uint64_t framesLeft = 0;
  };

  // DSP.
  void writeDsp(uint8_t value);
  void answer(uint8_t value);
  void reset(uint8_t value);
  uint8_t arg(int i) const { return args_[i]; }
  void cmdTimeConstant();
  void cmdOutputRate();
  void cmdBlockSize();
  void cmdSingle8();
  void cmdAuto8();
  void cmdHighSpeedAuto8();
  void cmdHighSpeedSingle8();
  void cmdGeneric();
  void cmdSpeakerOn();
  void cmdSpeakerOff();
  void cmdSpeakerStatus();
  void cmdPause();
  void cmdContinue();
  void cmdExitAuto();
  void cmdIdentify();
  void cmdVersion();
  void cmdForceIrq8();
  void cmdForceIrq16();

  // Mixer.
  void resetMixer();
  uint8_t readMixer() const;

  // Playback.
  void begin(bool sixteen, bool autoInit, bool stereo, bool signedData, uint32_t bytes, bool timeConstantRate);
  void stopPlayback();
  uint64_t timeOfFrame(uint64_t frames) const;
  uint64_t framesAt(uint64_t now) const;
  void move(uint32_t bytes);  // DMA to the sink, converted to the sink's sample format
  void endOfBlock();
  void raise(bool sixteen);

  Machine& machine_;
  SoundCardConfig config_;
  std::unique_ptr<AudioSink> sink_;

  std::vector<uint8_t> log_;
  uint8_t command_ = 0;
  int argsWanted_ = -1;  // -1: the next byte is a command
  int argsHave_ = 0;
  uint8_t args_[4] = {};
  uint8_t answers_[16] = {};
  int answerHead_ = 0, answerCount_ = 0;
  uint8_t lastAnswer_ = 0xFF;
  bool resetting_ = false;
  bool busyNextRead_ = false;
  bool speaker_ = false;
  uint8_t timeConstant_ = 0;
  uint16_t outputRate_ = 0;
  bool rateFromTimeConstant_ = true;
  uint32_t blockSize8_ = 0x800;

  uint8_t mixerIndex_ = 0;
  uint8_t mixer_[256] = {};

  bool pending8_ = false, pending16_ = false;
  Playback play_;
  uint64_t blocks_ = 0, raised_ = 0, heldBack_ = 0;
  std::unique_ptr<uint8_t[]> chunk_;
};

}  // namespace pc
