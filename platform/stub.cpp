// stub.cpp: placeholder services until the emulated machine is in.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/pc.h"

// Lets the program link and run with no emulated machine behind it. Port reads give all ones, and
// the requests for memory, mappings, descriptors and interrupt vectors report failure, so callers
// must take their fallback paths. The clock, the delay and the floating-point environment come
// from the host and do work.
void pc_start() {}
void pc_stop() {}
uint8_t port_in8(uint16_t) { return 0xFF; }
void port_out8(uint16_t, uint8_t) {}
uint16_t port_in16(uint16_t) { return 0xFFFF; }
void port_out16(uint16_t, uint16_t) {}
// Only a remembered flag: nothing is held back while it is false, it just lets callers save and
// restore the state.
static bool interruptsOn = true;
void cpu_disable_interrupts() { interruptsOn = false; }
void cpu_enable_interrupts() { interruptsOn = true; }
bool cpu_interrupts_enabled() { return interruptsOn; }
uint64_t timer_count() {
  // A steady clock never steps backwards, but its epoch is arbitrary, so only the difference
  // between two counts means anything.
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return uint64_t(std::chrono::duration<double>(t).count() * kTimerHz);
}
void delay_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void fpu_mask_all_exceptions() {}
void fpu_save(FpuState* s) { std::fegetenv(&s->env); }
void fpu_restore(const FpuState* s) { std::fesetenv(&s->env); }
bool dpmi_dos_alloc(uint16_t, uint16_t*, int*) { return false; }
bool dpmi_dos_free(int) { return false; }
// Reports success although nothing is locked, unlike the allocation and mapping calls around it.
bool dpmi_lock_linear(uint32_t, uint32_t) { return true; }
bool dpmi_real_mode_int(int, RealModeRegs*) { return false; }
bool dpmi_map_physical(uint32_t, uint32_t, uint32_t*) { return false; }
bool dpmi_unmap_physical(uint32_t) { return false; }
// -1 marks failure here, where the neighbouring calls return false.
int dpmi_alloc_descriptor() { return -1; }
bool dpmi_free_descriptor(int) { return false; }
bool dpmi_set_segment_base(int, uint32_t) { return false; }
bool dpmi_set_segment_limit(int, uint32_t) { return false; }
void dpmi_copy_to_segment(int, uint32_t, const void*, size_t) {}
void dos_mem_put(const void*, size_t, uint32_t) {}
void dos_mem_get(uint32_t, size_t, void*) {}
bool dpmi_near_pointers_on() { return false; }
void dpmi_near_pointers_off() {}
uint8_t* dpmi_near_base() { return nullptr; }
bool dpmi_get_pm_vector(int, PmVector*) { return false; }
bool dpmi_set_pm_vector(int, const PmVector*) { return false; }
bool dpmi_wrap_handler(InterruptHandler, PmVector*) { return false; }
bool dpmi_free_wrapper(PmVector*) { return false; }
void pc_assert_fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "Assertion failed at %s line %d: %s\n", file, line, condition);
  std::abort();
}
