// cpu.cpp: the CPU's interrupt flag, its protected-mode vector table, the handler wrappers and the
// delivery of interrupts from the 8259s, synchronously (virtual clock) or by the kick signal on the main
// thread (real clock). Nothing here takes a lock, allocates or prints: it runs inside interrupts.
#include <utility>

#include "platform/internal.h"

namespace pc {

int kickSignal() { return SIGRTMIN + 2; }

namespace {

template <int Slot>
void wrapperEntryOf() {
  if (Machine* machine = Machine::current()) machine->impl().runWrapper(Slot);
}

template <int... Slots>
constexpr std::array<InterruptHandler, sizeof...(Slots)> entryTable(std::integer_sequence<int, Slots...>) {
  return {&wrapperEntryOf<Slots>...};
}

constexpr auto kWrapperEntries = entryTable(std::make_integer_sequence<int, kWrapperSlots>());

constexpr int kIrq2Vector = 0x0A, kIrq9Vector = 0x71;

// Runs what is installed for `vector`, or the BIOS's own handler when nothing is.
void runVector(Machine::Impl& m, int vector) {
  if (InterruptHandler handler = m.vectors[size_t(vector)].handler) {
    handler();
  } else if (vector == kIrq9Vector) {
    // Line 9 is where a card on the bus's line 2 arrives: the BIOS ends the interrupt at the slave and
    // calls the vector of line 2, whose handler ends it at the master.
    m.pic.out8(0xA0, 0x20);
    runVector(m, kIrq2Vector);
  } else if ((vector >= 8 && vector < 16) || (vector >= 0x70 && vector < 0x78)) {
    // The default handler of a hardware interrupt ends it at the controllers.
    if (vector >= 0x70) m.pic.out8(0xA0, 0x20);
    m.pic.out8(0x20, 0x20);
  }
}

}  // namespace

InterruptHandler wrapperEntry(int slot) { return kWrapperEntries[size_t(slot)]; }

void Machine::Impl::runWrapper(int slot) {
  Wrapper& wrapper = wrappers[size_t(slot)];
  if (!wrapper.used || !wrapper.handler) return;
  if (wrapper.running) {
    // The handler is still running: this interrupt is dismissed without acknowledge or end of interrupt.
    dismissed.fetch_add(1);
    return;
  }
  wrapper.running = 1;
  wrapper.handler();
  wrapper.running = 0;
}

void Machine::Impl::applyMask(bool enabled) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kickSignal());
  pthread_sigmask(enabled ? SIG_UNBLOCK : SIG_BLOCK, &set, nullptr);
}

void Machine::Impl::serviceAll(uint64_t time) {
  for (auto& slot : devices)
    if (TimedDevice* device = slot.load()) device->service(time);
}

void Machine::Impl::runDeferred() {
  if (stopping.load()) return;
  while (deferred.exchange(false)) {
    busy.fetch_add(1);
    serviceAll(now());
    busy.fetch_sub(1);
    deliverPending();
  }
}

void Machine::Impl::deliverPending() {
  while (interruptFlag.load()) {
    busy.fetch_add(1);
    int vector = pic.acknowledge();
    busy.fetch_sub(1);
    if (vector < 0) break;
    dispatch(vector);
  }
  if (busy.load() == 0 && deferred.load()) runDeferred();
}

// Takes one interrupt: the flag is cleared on entry and SIGINT waits, as for the original handler, and
// both come back as they were on return.
void Machine::Impl::dispatch(int vector) {
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  if (signalsOn) sigaddset(&held, kickSignal());
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  interruptFlag = false;
  interruptDepth.fetch_add(1);

  runVector(*this, vector);

  interruptDepth.fetch_sub(1);
  interruptFlag = true;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Machine::setInterruptFlag(bool enabled) {
  Impl& impl = *impl_;
  if (!enabled) {
    if (impl.signalsOn) impl.applyMask(false);
    impl.interruptFlag = false;
    return;
  }
  impl.interruptFlag = true;
  if (impl.signalsOn) impl.applyMask(true);  // a held kick signal is taken right here
  if (impl.busy.load() == 0) impl.deliverPending();
}

bool Machine::interruptFlag() const { return impl_->interruptFlag.load(); }

void Machine::deliverPending() { impl_->deliverPending(); }

void Machine::kick() {
  Impl& impl = *impl_;
  if (impl.signalsOn) {
    if (!impl.kickPending.exchange(true)) pthread_kill(impl.mainThread, kickSignal());
    return;
  }
  impl.deferred = true;
  // Served at once on the main thread (at the end of the current port operation if one runs); from
  // another thread only noted, for the main thread's next platform call.
  if (impl.busy.load() == 0 && pthread_equal(pthread_self(), impl.mainThread)) impl.runDeferred();
}

}  // namespace pc
