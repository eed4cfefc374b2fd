// internal.h: the machine's inner state, shared by platform/'s own sources. Devices and the show use
// machine.h and pc.h instead.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/machine.h"

namespace pc {

constexpr int kMaxDevices = 16;
constexpr int kWrapperSlots = 16;
constexpr int kServiceCount = int(Machine::Service::FreeWrapper) + 1;

struct Descriptor {
  bool used = false;
  bool dosBlock = false;  // belongs to a conventional-memory block and goes with it
  uint32_t base = 0, limit = 0;
};

struct DosBlock {
  uint16_t segment, paragraphs;
  int selector;
};

struct Wrapper {
  bool used = false;
  InterruptHandler handler = nullptr;
  volatile std::sig_atomic_t running = 0;
};

// The real-time signal that carries a kick to the main thread on the real clock.
int kickSignal();

// The entry point of wrapper slot i (what a wrapped PmVector's handler is).
InterruptHandler wrapperEntry(int slot);

struct Machine::Impl {
  explicit Impl(const Config& config);

  PortBus ports;
  Memory memory;
  Pic pic;
  Dma dma{memory};

  // Device slots are atomics so that the kick signal may walk them while the main flow changes them.
  std::array<std::atomic<TimedDevice*>, kMaxDevices> devices{};
  std::vector<std::unique_ptr<TimedDevice>> owned;

  // Clock.
  const bool virtualClock;
  uint64_t virtualNow = 0;
  int64_t startNs;  // monotonic time when the machine was made
  int64_t lastReadNs = 0, lastIdleNs = 0;
  std::function<void()> idleHook;

  // Interrupts. `busy` counts platform operations running on the main thread; a kick that comes
  // meanwhile is only noted (`deferred`) and served when the outermost one ends, so that no interrupt
  // lands in the middle of a port or controller update.
  std::atomic<bool> interruptFlag{true};
  std::atomic<int> busy{0};
  std::atomic<bool> deferred{false};
  std::atomic<bool> kickPending{false};
  std::atomic<int> interruptDepth{0};  // > 0 inside a handler or the kick signal
  std::atomic<uint64_t> dismissed{0};
  std::atomic<bool> signalsOn{false};  // real clock and current: the flag is the kick signal's mask
  std::atomic<bool> stopping{false};   // the machine is being taken down: no more device service
  pthread_t mainThread{};
  std::array<PmVector, 256> vectors{};
  std::array<Wrapper, kWrapperSlots> wrappers{};

  // DPMI host.
  std::vector<Descriptor> descriptors;
  std::vector<DosBlock> dosBlocks;  // sorted by segment
  std::array<int, kServiceCount> failures{};
  std::map<int, RealModeService> realModeServices;
  bool nearPointers = false;

  bool failing(Service service);  // consumes one injected failure
  static int64_t monotonicNs();
  uint64_t now() const;
  void serviceAll(uint64_t now);
  void runDeferred();       // serves noted kicks: every device's service, then delivery
  void deliverPending();
  void dispatch(int vector);
  void runWrapper(int slot);
  void applyMask(bool enabled);
  void sleepUntilNs(int64_t deadline);
  void idle();
  void advanceVirtual(uint64_t count);
};

// Marks a platform operation on the main thread (see Machine::Impl::busy).
class Busy {
 public:
  explicit Busy(Machine::Impl& impl) : impl_(impl) { impl_.busy.fetch_add(1); }
  ~Busy() {
    if (impl_.busy.fetch_sub(1) == 1 && impl_.deferred.load()) impl_.runDeferred();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Machine::Impl& impl_;
};

// The current machine; ends the program with a message when there is none.
Machine& currentMachine();

}  // namespace pc
