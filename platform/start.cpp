// start.cpp: the show's machine: made from the environment by pc_start(), with the configured devices,
// and taken down at exit, where a run that lost output it was asked to write gets exit status 3. Also
// the assertion mechanism of the video mode library.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/output.h"

namespace {
pc::Machine* showMachine = nullptr;

// The exit path after main: the machine goes (the WAV is finished, the captures closed), and a run
// that reached its end but lost some of the output it was asked for ends with its own status instead
// of 0. The streams are flushed first; the exit handlers registered before this one are skipped then.
void stopAtExit(int status, void*) {
  pc_stop();
  if (status == 0 && pc::outputLost()) {
    std::fflush(nullptr);
    _exit(pc::kLostOutputStatus);
  }
}
}  // namespace

void pc_start() {
  if (showMachine) return;
  pc::Config config = pc::Config::fromEnvironment();
  showMachine = new pc::Machine(config);
  showMachine->makeCurrent();
  // Threads that the devices start (SDL's among them) inherit this mask: SIGINT and the kick signal
  // only ever reach the main thread.
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, pc::kickSignal());
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  showMachine->own(pc::createSoundCard(*showMachine));
  showMachine->own(pc::createVideoCard(*showMachine));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  static bool registered = false;
  if (!registered) {
    registered = true;
    on_exit(stopAtExit, nullptr);
  }
}

void pc_stop() {
  pc::Machine* machine = showMachine;
  if (!machine) return;
  showMachine = nullptr;
  delete machine;  // devices first: a WAV file is finished, the window closed
}

void pc_assert_fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "Assertion failed at %s line %d: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}
