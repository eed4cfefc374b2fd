// signals.cpp: signal handlers that run in the program's own flow rather than inside the signal.
//
// The show's Control-C handler closes the display and the sound card, prints and ends the program. Run
// inside the signal it could interrupt the allocator or the stream library halfway and then call them
// again, which deadlocks. So the signal itself only notes that it came; the handler runs at the main
// thread's next clock read, delay, port access or screen copy, outside any interrupt handler. The show
// polls the clock in every wait and copies a frame to the screen every frame, so the delay is at most
// a frame.
#include <signal.h>

#include <csignal>

#include "platform/internal.h"
#include "platform/pc.h"

namespace {

volatile std::sig_atomic_t pending[NSIG];
SignalHandler handlers[NSIG];
volatile std::sig_atomic_t running = 0;

void noteSignal(int sig) {
  if (sig > 0 && sig < NSIG) pending[sig] = 1;
}

}  // namespace

SignalHandler pc_signal(int sig, SignalHandler handler) {
  if (sig <= 0 || sig >= NSIG) return SIG_ERR;
  struct sigaction action {}, previous {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool deferred = handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR;
  action.sa_handler = deferred ? noteSignal : handler;
  if (sigaction(sig, &action, &previous) != 0) return SIG_ERR;
  SignalHandler before = previous.sa_handler == noteSignal ? handlers[sig] : previous.sa_handler;
  handlers[sig] = deferred ? handler : nullptr;
  return before;
}

void pc_run_deferred_signals() {
  if (running) return;
  if (pc::Machine* machine = pc::Machine::current()) {
    pc::Machine::Impl& m = machine->impl();
    if (m.interruptDepth.load() > 0 || m.busy.load() > 0) return;
  }
  running = 1;
  for (int sig = 1; sig < NSIG; sig++) {
    if (!pending[sig]) continue;
    pending[sig] = 0;
    if (SignalHandler handler = handlers[sig]) handler(sig);
  }
  running = 0;
}
