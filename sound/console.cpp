// console.cpp: the console helpers: the Quit exit and plain output on standard output.
#include <cstdio>
#include <cstdlib>

#include "sound/sound.h"

void Quit(int ErrorCode, const char* ErrorMsg) {
  if (ErrorCode != 0) std::printf("%s\n", ErrorMsg);
  std::exit(ErrorCode);
}

void Write(const char* String) {
  std::printf("%s", String);
  std::fflush(stdout);
}

void WriteLn(const char* String) { std::printf("%s\n", String); }

void WriteNumber(int Number) { std::printf("%d", Number); }

void WriteHex(int Number, int) { std::printf("%x", unsigned(Number)); }
