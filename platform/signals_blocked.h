// signals_blocked.h: blocks every signal on this thread for the lifetime of a scope.
//
// Libraries such as SDL start threads of their own; those must not take the show's signals, which
// belong to the main thread, so every signal is blocked while such a library is called and the thread's
// mask is restored afterwards.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace pc {

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace pc
