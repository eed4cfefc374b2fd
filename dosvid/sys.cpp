// sys.cpp: error texts and the allocator of the video mode library.
#include "dosvid/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

char buff[1024];

void* (*Sys_Malloc)(size_t size) = std::malloc;

void (*Sys_Free)(void* p) = std::free;

void Sys_Error(const char* msg, ...) {
  va_list args;
  va_start(args, msg);
  std::vsnprintf(buff, sizeof buff, msg, args);
  va_end(args);
}

const char* Sys_LastError() { return buff[0] ? buff : nullptr; }

void Sys_ClearError() { buff[0] = '\0'; }
