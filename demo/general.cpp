// general.cpp: the wall clock, error(), the Control-C handler shutdown() and the show's close.
#include "demo/general.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "demo/dos-vid.h"
#include "music/mods3m.h"
#include "platform/pc.h"
#include "sound/sound.h"

int closeVid = 0;
int closeSound = 0;
int repeatedEntry = 0;
const char* errorMsg = nullptr;
MOD* music = nullptr;
void (*oldSig)(int) = nullptr;

double seconds() { return double(timer_count()) * 8.380965151946898e-07; }

void shutdown(int sig) {
  if (repeatedEntry) return;
  repeatedEntry = 1;
  if (closeVid) vidClose();
  // Only a real handler function is chained: not the default, ignore or error dispositions.
  if (oldSig != SIG_DFL && oldSig != SIG_IGN && oldSig != SIG_ERR) oldSig(sig);
  if (closeSound) DoneSound();
  if (errorMsg) std::fprintf(stderr, "Oops: %s\n", errorMsg);
  std::exit(1);
}

void error(const char* msg) {
  errorMsg = msg;
  shutdown(0);
}

void closeShow() {
  vidClose();
  closeVid = 0;
  if (closeSound) {
    DoneSound();
    closeSound = 0;
  }
  delete music;
  music = nullptr;
}

void attempt(int result, const char* msg) {
  if (result == -1) error(msg);
}
