// sys.h: the library's error texts and its allocator.
//
// A failing step formats its text with Sys_Error and returns its failure to the caller; nothing is
// printed here and the program goes on. The last text stays in buff until the next report, so that the
// library's user can show it (Sys_LastError).
#pragma once

#include <cstddef>

extern char buff[1024];

// Formats msg and its arguments as printf does into buff and returns.
void Sys_Error(const char* msg, ...) __attribute__((format(printf, 1, 2)));

// The last text formatted by Sys_Error, or null when there has been none since Sys_ClearError.
const char* Sys_LastError();
void Sys_ClearError();

// Every allocation of the library goes through these (malloc and free by default); tests replace
// them to make an allocation fail or to follow what is released.
extern void* (*Sys_Malloc)(size_t size);
extern void (*Sys_Free)(void* p);
