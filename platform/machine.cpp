// machine.cpp: the machine's construction, its devices and its current-machine bookkeeping.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"

namespace pc {

namespace {
// Atomic because onKickSignal reads it from a signal handler, possibly while the main flow is
// replacing it.
std::atomic<Machine*> currentMachinePointer{nullptr};
void installKickHandler();
}  // namespace

Machine::Impl::Impl(const Config& config)
    : virtualClock(config.clock == ClockMode::Virtual), startNs(monotonicNs()), mainThread(pthread_self()) {}

// Injected failures count down: failNext(service, 2) makes the next two calls report failure and
// lets the third go ahead.
bool Machine::Impl::failing(Service service) {
  int& count = failures[size_t(service)];
  if (count <= 0) return false;
  --count;
  return true;
}

Machine::Machine(const Config& config) : config_(config), impl_(std::make_unique<Impl>(config)) {
  PortBus& bus = impl_->ports;
  bus.attach(0x20, 2, &impl_->pic);
  bus.attach(0xA0, 2, &impl_->pic);
  bus.attach(0x00, 0x10, &impl_->dma);
  bus.attach(0xC0, 0x20, &impl_->dma);
  bus.attach(0x81, 0x0F, &impl_->dma);
}

Machine::~Machine() {
  // No interrupt may reach devices that are going away.
  if (impl_->signalsOn) impl_->applyMask(false);
  impl_->interruptFlag = false;
  impl_->stopping = true;
  while (!impl_->owned.empty()) impl_->owned.pop_back();
  // The exchange succeeds only when this machine is still the current one, so destroying an older
  // machine leaves its successor in place. A failed exchange writes to its expected value, hence
  // the separate variable.
  Machine* self = this;
  if (currentMachinePointer.compare_exchange_strong(self, nullptr) && impl_->signalsOn) {
    impl_->signalsOn = false;
    impl_->applyMask(true);  // leave the thread as it was; a stray kick now finds no machine
  }
}

Machine* Machine::current() { return currentMachinePointer.load(); }

void Machine::makeCurrent() {
  Machine* previous = currentMachinePointer.exchange(this);
  // Its destructor then leaves the signal mask alone, which by now belongs to the new machine.
  if (previous && previous != this) previous->impl_->signalsOn = false;
  impl_->mainThread = pthread_self();
  if (!impl_->virtualClock) {
    installKickHandler();
    impl_->signalsOn = true;
    impl_->applyMask(impl_->interruptFlag);
  }
}

Machine& currentMachine() {
  Machine* machine = Machine::current();
  if (!machine) {
    std::fprintf(stderr, "zelvo: a machine service was called before the machine was started\n");
    std::abort();
  }
  return *machine;
}

PortBus& Machine::ports() { return impl_->ports; }
Memory& Machine::memory() { return impl_->memory; }
Pic& Machine::pic() { return impl_->pic; }
Dma& Machine::dma() { return impl_->dma; }

void Machine::addDevice(TimedDevice* device) {
  Busy busy(*impl_);
  for (auto& slot : impl_->devices) {
    // Declared anew on each pass, because a failed exchange overwrites it with the slot's occupant
    // and the next try would then compare against the wrong value.
    TimedDevice* empty = nullptr;
    if (slot.compare_exchange_strong(empty, device)) return;
  }
  std::fprintf(stderr, "zelvo: more than %d timed devices\n", kMaxDevices);
  std::abort();
}

void Machine::removeDevice(TimedDevice* device) {
  Busy busy(*impl_);
  for (auto& slot : impl_->devices) {
    TimedDevice* expected = device;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void Machine::failNext(Service service, int count) { impl_->failures[size_t(service)] += count; }

void Machine::setRealModeService(int intNo, RealModeService service) {
  if (service) impl_->realModeServices[intNo] = std::move(service);
  else impl_->realModeServices.erase(intNo);
}

void Machine::setIdleHook(std::function<void()> hook) { impl_->idleHook = std::move(hook); }

void Machine::own(std::unique_ptr<TimedDevice> device) {
  if (device) impl_->owned.push_back(std::move(device));
}

uint64_t Machine::dismissedInterrupts() const { return impl_->dismissed.load(); }

namespace {

void onKickSignal(int) {
  int savedErrno = errno;
  if (Machine* machine = Machine::current()) {
    Machine::Impl& impl = machine->impl();
    impl.kickPending = false;
    // Noted before busy is tested: if an operation is under way, the outermost Busy finds deferred
    // set as it ends and runs the service then. Otherwise it runs here, with interruptDepth raised
    // to mark handler context.
    impl.deferred = true;
    if (impl.busy.load() == 0) {
      impl.interruptDepth.fetch_add(1);
      impl.runDeferred();
      impl.interruptDepth.fetch_sub(1);
    }
  }
  // The signal may land between a failing call in the main flow and its look at errno, so the
  // value is put back.
  errno = savedErrno;
}

void installKickHandler() {
  static std::atomic<bool> installed{false};
  // The handler is process-wide and finds its machine through current(), so the first real-clock
  // machine installs it for later ones too.
  if (installed.exchange(true)) return;
  struct sigaction action = {};
  action.sa_handler = onKickSignal;
  // The kick signal is blocked on entry (the CPU clears the interrupt flag when it takes an interrupt);
  // SIGINT waits until the handler is over.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  action.sa_flags = SA_RESTART;
  sigaction(kickSignal(), &action, nullptr);
}

}  // namespace

}  // namespace pc
