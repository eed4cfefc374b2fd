// s_dpmi.cpp: conventional-memory blocks, real-mode interrupts and near pointers on the DPMI host.
#include "dosvid/s_dpmi.h"

#include <cstring>

#include "dosvid/sys.h"

// Lends out conventional memory and passes a caller's data through it around a real-mode
// interrupt. seginfo remembers the selector of each block, because callers hold only its address
// while the host frees by selector. Sys_RealModeInt takes a slot and gives it back within one
// call.
SegInfo seginfo[kDosBlockSlots];
bool firstTime = true;
char nearPtrEnabled = 0;

DosMemPtr Sys_AllocDosMemory(uint16_t size) {
  if (size == 0) return 0;
  if (firstTime) {
    std::memset(seginfo, 0, sizeof seginfo);
    firstTime = false;
  }
  SegInfo* slot = nullptr;
  for (SegInfo& s : seginfo) {
    if (s.paragraphs == 0) {
      slot = &s;
      break;
    }
  }
  if (!slot) return 0;
  // Computed in int: size + 15 would wrap in 16 bits for the largest requests.
  uint16_t paragraphs = uint16_t((int(size) + 15) / 16);
  uint16_t segment = 0;
  int selector = -1;
  if (!dpmi_dos_alloc(paragraphs, &segment, &selector)) return 0;
  // Filled in only after the host has granted the block, so a refused request leaves the slot
  // free.
  slot->paragraphs = paragraphs;
  slot->selector = selector;
  slot->segment = segment;
  return DosMemPtr(segment) * 16;
}

void Sys_FreeDosMemory(DosMemPtr ptr) {
  if (firstTime) return;
  for (SegInfo& s : seginfo) {
    if (s.paragraphs != 0 && s.segment == ptr / 16) {
      dpmi_dos_free(s.selector);
      s = SegInfo{};
      return;
    }
  }
}

bool Sys_RealModeInt(RealModeRegs* regs, int intNo, void* info, int sizeOfInfo) {
  DosMemPtr block = 0;
  uint16_t size = uint16_t(sizeOfInfo);
  bool withBlock = info != nullptr && sizeOfInfo != 0;
  if (withBlock) {
    block = Sys_AllocDosMemory(size);
    if (block == 0) return false;
    dos_mem_put(info, size, block);
    // A block starts on a 16-byte boundary, so ES gets its segment and DI is 0: 0x12340 becomes
    // 0x1234:0.
    regs->es = uint16_t(block / 16);
    regs->set_di(uint16_t(block % 16));
  }
  if (!dpmi_real_mode_int(intNo, regs)) {
    // The block goes back on this path too, or repeated failures would use up the slots; info
    // keeps its contents.
    if (withBlock) Sys_FreeDosMemory(block);
    return false;
  }
  if (withBlock) {
    dos_mem_get(block, size, info);
    Sys_FreeDosMemory(block);
  }
  return true;
}

bool Sys_DisableProtection() {
  // This is a flag, not a count: after two calls here, one Sys_EnableProtection already switches
  // access off.
  if (nearPtrEnabled) return true;
  if (!dpmi_near_pointers_on()) {
    Sys_Error("Sys_DisableProtection(): Can't get near pointers");
    return false;
  }
  nearPtrEnabled = 1;
  return true;
}

void Sys_EnableProtection() {
  if (!nearPtrEnabled) return;
  dpmi_near_pointers_off();
  nearPtrEnabled = 0;
}
