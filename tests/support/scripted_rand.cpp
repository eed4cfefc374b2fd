// scripted_rand.cpp: rand() for the test programs. A program that links this file has its own
// definition in place of the C library's for every caller in it, the code under test among them; the
// library's is reached through the dynamic linker for the values no script gives, so a program that
// sets no script sees the library's sequence unchanged.
#include "tests/support/scripted_rand.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

std::vector<int> script;
size_t next = 0;
bool active = false;

int libraryRand() {
  using RandFn = int (*)();
  static RandFn real = reinterpret_cast<RandFn>(dlsym(RTLD_NEXT, "rand"));
  if (!real) {
    std::fprintf(stderr, "scripted rand: the C library's rand cannot be found\n");
    std::abort();
  }
  return real();
}

}  // namespace

RandScript::RandScript(std::vector<int> values) {
  script = std::move(values);
  next = 0;
  active = true;
}

RandScript::~RandScript() {
  active = false;
  script.clear();
}

size_t RandScript::used() const { return next; }

int rand() noexcept {
  if (active && next < script.size()) return script[next++];
  if (active) next++;
  return libraryRand();
}
