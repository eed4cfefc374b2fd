// s_dpmi.h: conventional-memory blocks, real-mode interrupts with a data block, near-pointer access.
//
// The video BIOS runs in real mode and exchanges its information blocks through memory below 1 MB;
// these helpers allocate such blocks, copy a caller's data through one around a simulated interrupt,
// and switch direct access to low memory on and off.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// Linear address of a conventional-memory block (its real-mode segment x 16).
typedef uint32_t DosMemPtr;

constexpr int kDosBlockSlots = 10;

struct SegInfo {
  uint16_t paragraphs;  // 0 marks a free slot
  int selector;         // by which the block is freed
  uint16_t segment;
};

extern SegInfo seginfo[kDosBlockSlots];
extern bool firstTime;
extern char nearPtrEnabled;

// A block of at least size bytes, or 0 (size 0, all slots in use, host out of memory).
DosMemPtr Sys_AllocDosMemory(uint16_t size);
// Frees the block at ptr; an address that no slot holds is ignored.
void Sys_FreeDosMemory(DosMemPtr ptr);

// Simulates real-mode interrupt intNo with regs (in and out). A non-null info of sizeOfInfo bytes is
// copied into a conventional-memory block at ES:DI before the call and back afterwards. False when the
// block cannot be had or the host cannot run the interrupt.
bool Sys_RealModeInt(RealModeRegs* regs, int intNo, void* info, int sizeOfInfo);

// Turns near-pointer access on (true when it is on afterwards; a refusal is reported through
// Sys_Error) and off again.
bool Sys_DisableProtection();
void Sys_EnableProtection();
