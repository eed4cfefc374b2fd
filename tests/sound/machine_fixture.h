// machine_fixture.h: a test machine for the sound path: the virtual clock, an emulated Sound Blaster 16
// jumpered as the test says (or none), its output captured, BLASTER set, and the sound globals put back
// afterwards. A port spy can log the writes to the DMA and interrupt controllers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/sb16.h"
#include "sb/sb.h"
#include "sound/sound.h"

namespace soundtest {

struct Captured {
  std::vector<pc::AudioFormat> starts;
  std::vector<uint8_t> bytes;
};

class CaptureSink : public pc::AudioSink {
 public:
  explicit CaptureSink(Captured* out) : out_(out) {}
  void start(const pc::AudioFormat& format) override { out_->starts.push_back(format); }
  void write(const uint8_t* data, size_t n) override { out_->bytes.insert(out_->bytes.end(), data, data + n); }

 private:
  Captured* out_;
};

// Logs port writes (and reads, with value -1) to the devices it stands in front of, and passes them on.
// `noted`, when set, is called before each access is passed on.
class PortSpy : public pc::PortDevice {
 public:
  struct Access {
    uint16_t port;
    int value;
    bool operator==(const Access&) const = default;
    friend void PrintTo(const Access& a, std::ostream* os) {
      *os << std::hex << "0x" << a.port << (a.value < 0 ? " read" : " <- 0x") << std::hex;
      if (a.value >= 0) *os << a.value;
    }
  };
  PortSpy(pc::PortDevice* behind, std::vector<Access>* log) : behind_(behind), log_(log) {}
  uint8_t in8(uint16_t port) override {
    log_->push_back({port, -1});
    if (noted) noted();
    return behind_->in8(port);
  }
  void out8(uint16_t port, uint8_t value) override {
    log_->push_back({port, value});
    if (noted) noted();
    behind_->out8(port, value);
  }
  std::function<void()> noted;

 private:
  pc::PortDevice* behind_;
  std::vector<Access>* log_;
};

class SoundMachine : public ::testing::Test {
 protected:
  void TearDown() override {
    if (SoundInitialised) DoneSound();
    delete MainSpeaker;
    MainSpeaker = nullptr;
    card.reset();
    machine.reset();
    cardSpy.reset();
    dmaSpy.reset();
    picSpy.reset();
    ports.clear();
    moments.clear();
    unsetenv("BLASTER");
    OutputFrequency = 44100;
    OutputBits = 16;
    TickNo = 0;
    SoundBufInUse = 0;
  }

  // A machine with a card at `jumpers` (none when absent) and BLASTER set to `blaster` (unset when
  // null).
  void make(const char* blaster, pc::SoundCardConfig jumpers = {}) {
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.audio = pc::AudioMode::None;
    config.soundCard = jumpers;
    machine = std::make_unique<pc::Machine>(config);
    machine->makeCurrent();
    if (jumpers.present)
      card = std::make_unique<pc::SoundBlaster16>(*machine, jumpers, std::make_unique<CaptureSink>(&played));
    if (blaster) setenv("BLASTER", blaster, 1);
    else unsetenv("BLASTER");
  }

  // What held at one logged access: the CPU's interrupt flag, whether the handler of the watched vector
  // was another than when the spies were put in, and the timer count.
  struct Moment {
    bool interrupts;
    bool vectorChanged;
    uint64_t time;
  };

  // Puts spies in front of the DMA controllers, the interrupt controllers and (when there is one) the
  // card, all logging into `ports`, and into `moments` what held at each access to them (the vector is
  // read through the DPMI service, which takes a failure injected for it).
  void spyOnPorts(int watchedVector = 13) {
    PmVector before;
    dpmi_get_pm_vector(watchedVector, &before);
    auto note = [this, watchedVector, before] {
      PmVector now;
      dpmi_get_pm_vector(watchedVector, &now);
      moments.push_back({cpu_interrupts_enabled(), now.handler != before.handler, machine->now()});
    };
    dmaSpy = std::make_unique<PortSpy>(&machine->dma(), &ports);
    picSpy = std::make_unique<PortSpy>(&machine->pic(), &ports);
    dmaSpy->noted = note;
    picSpy->noted = note;
    machine->ports().attach(0x00, 0x10, dmaSpy.get());
    machine->ports().attach(0xC0, 0x20, dmaSpy.get());
    machine->ports().attach(0x81, 0x0F, dmaSpy.get());
    machine->ports().attach(0x20, 2, picSpy.get());
    machine->ports().attach(0xA0, 2, picSpy.get());
    if (card) {
      cardSpy = std::make_unique<PortSpy>(card.get(), &ports);
      cardSpy->noted = note;
      machine->ports().attach(card->config().base, 16, cardSpy.get());
    }
  }
  // The logged accesses to ports in [first, first + count).
  std::vector<PortSpy::Access> portsIn(uint16_t first, uint16_t count) const {
    std::vector<PortSpy::Access> out;
    for (const auto& a : ports)
      if (a.port >= first && a.port < first + count) out.push_back(a);
    return out;
  }

  // Runs the virtual clock for `ms` milliseconds.
  void run(unsigned ms) { delay_ms(ms); }

  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::SoundBlaster16> card;
  std::vector<PortSpy::Access> ports;
  std::vector<Moment> moments;
  std::unique_ptr<PortSpy> dmaSpy, picSpy, cardSpy;
  Captured played;
};

}  // namespace soundtest
