// clock.cpp: the PC timer count (1193180 Hz) and the millisecond delay, on the real (monotonic) clock
// or on the virtual clock, which moves only when the program reads or waits and runs the devices' events
// in time order on the way.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/internal.h"

namespace pc {

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kIdleIntervalNs = 5000000;  // the idle hook runs at most every 5 ms
constexpr int64_t kTightReadNs = 20000;        // reads closer than this are a busy wait...
constexpr int64_t kYieldNs = 50000;            // ...which gives the processor away for a moment
constexpr int kStuckLimit = 100000;           // events at one instant before a device is called stuck

uint64_t countsOfNs(int64_t ns) {
  uint64_t n = uint64_t(ns);
  return n / kNsPerSecond * kTimerHz + n % kNsPerSecond * kTimerHz / kNsPerSecond;
}

int64_t nsOfCounts(uint64_t counts) {
  return int64_t(counts / kTimerHz * kNsPerSecond + counts % kTimerHz * kNsPerSecond / kTimerHz);
}
}  // namespace

int64_t Machine::Impl::monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

uint64_t Machine::Impl::now() const {
  return virtualClock ? virtualNow : countsOfNs(monotonicNs() - startNs);
}

void Machine::Impl::sleepUntilNs(int64_t deadline) {
  timespec ts;
  ts.tv_sec = time_t(deadline / kNsPerSecond);
  ts.tv_nsec = long(deadline % kNsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void Machine::Impl::idle() {
  if (!idleHook || interruptDepth.load() > 0 || busy.load() > 0) return;
  int64_t ns = monotonicNs();
  if (ns - lastIdleNs < kIdleIntervalNs) return;
  lastIdleNs = ns;
  idleHook();
}

void Machine::Impl::advanceVirtual(uint64_t count) {
  int atSameInstant = 0;
  for (;;) {
    uint64_t next = UINT64_MAX;
    for (auto& slot : devices)
      if (TimedDevice* device = slot.load()) next = std::min(next, device->nextEvent());
    if (next > count) break;
    if (next > virtualNow) {
      virtualNow = next;
      atSameInstant = 0;
    } else if (++atSameInstant > kStuckLimit) {
      std::fprintf(stderr, "zelvo: a device's event at count %llu never moves on\n",
                   static_cast<unsigned long long>(virtualNow));
      std::abort();
    }
    busy.fetch_add(1);
    for (auto& slot : devices) {
      TimedDevice* device = slot.load();
      if (device && device->nextEvent() <= virtualNow) device->service(virtualNow);
    }
    busy.fetch_sub(1);
    deliverPending();
  }
  if (count > virtualNow) virtualNow = count;
}

uint64_t Machine::now() const { return impl_->now(); }

uint64_t Machine::readClock() {
  Impl& impl = *impl_;
  if (impl.virtualClock) {
    impl.advanceVirtual(impl.virtualNow + kVirtualClockStep);
    impl.idle();
    return impl.virtualNow;
  }
  uint64_t time = impl.now();
  // Devices without a thread of their own have their events run by clock reads.
  for (auto& slot : impl.devices) {
    TimedDevice* device = slot.load();
    if (device && device->nextEvent() <= time) impl.deferred = true;
  }
  if (impl.deferred.load() && impl.busy.load() == 0) impl.runDeferred();
  if (impl.interruptDepth.load() == 0 && impl.busy.load() == 0) {
    int64_t ns = Impl::monotonicNs();
    if (ns - impl.lastReadNs < kTightReadNs) {
      impl.sleepUntilNs(ns + kYieldNs);
      ns = Impl::monotonicNs();
    }
    impl.lastReadNs = ns;
    impl.idle();
  }
  return impl.now();
}

void Machine::advanceTo(uint64_t count) {
  Impl& impl = *impl_;
  if (impl.virtualClock) return impl.advanceVirtual(count);
  // Interrupts are taken while the caller waits, also when it waits from inside a device operation.
  int outer = impl.busy.exchange(0);
  if (impl.deferred.load()) impl.runDeferred();
  impl.sleepUntilNs(impl.startNs + nsOfCounts(count));
  impl.busy.store(outer);
}

void Machine::delay(unsigned ms) {
  Impl& impl = *impl_;
  uint64_t counts = uint64_t(ms) * kTimerHz / 1000;
  if (impl.virtualClock) return impl.advanceVirtual(impl.virtualNow + counts);
  advanceTo(impl.now() + counts);
  impl.idle();
}

}  // namespace pc
