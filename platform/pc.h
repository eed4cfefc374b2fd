// pc.h: the services of the emulated PC that the show's code calls.
//
// This is the one header the show's subsystems (sound/, sb/, dosvid/, demo/) include from platform/. It
// stands in for the DOS extender's runtime: I/O ports, the CPU interrupt flag, the PC timer, the
// millisecond delay, the x87/SSE exception masks and the DPMI host services. Everything behind it is the
// emulated machine of platform/ (machine.h), which the show never sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cfenv>

// ---------------------------------------------------------------------------------------------------
// Start-up of the emulated machine. The show's main calls pc_start() before anything else and
// pc_stop() is run at exit; after it, a run that would end with status 0 ends with 3 instead when output
// it was asked to write was lost (platform/output.h). Tests create machines of their own (machine.h) instead.
void pc_start();
void pc_stop();

// ---------------------------------------------------------------------------------------------------
// I/O ports. An unowned port reads 0xFF and ignores writes.
uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
uint16_t port_in16(uint16_t port);
void port_out16(uint16_t port, uint16_t value);

// ---------------------------------------------------------------------------------------------------
// The CPU interrupt flag. While disabled no handler runs; what arrives meanwhile is held and delivered
// when interrupts are enabled again.
void cpu_disable_interrupts();
void cpu_enable_interrupts();
bool cpu_interrupts_enabled();

// ---------------------------------------------------------------------------------------------------
// Clock: the PC timer count at 1193180 Hz since the machine started (the stand-in for uclock), and a
// millisecond delay (the stand-in for the BIOS wait). On the virtual clock a read advances time by a
// small fixed step and a delay by its length.
constexpr uint64_t kTimerHz = 1193180;
uint64_t timer_count();
void delay_ms(unsigned ms);

// ---------------------------------------------------------------------------------------------------
// Floating point: mask all six exceptions (x87 control word and MXCSR); save and restore the whole
// floating-point environment around an interrupt handler.
void fpu_mask_all_exceptions();
struct FpuState {
  std::fenv_t env;
  alignas(16) unsigned char x87[108];  // FSAVE image: control, status, tag words and the register stack
};
void fpu_save(FpuState* state);
void fpu_restore(const FpuState* state);

// ---------------------------------------------------------------------------------------------------
// DPMI host services.

// Real-mode register block for simulated interrupts: 32-bit registers with 16- and 8-bit views.
struct RealModeRegs {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;

  uint16_t ax() const { return uint16_t(eax); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
  uint16_t di() const { return uint16_t(edi); }
  uint8_t al() const { return uint8_t(eax); }
  uint8_t ah() const { return uint8_t(eax >> 8); }
  uint8_t bl() const { return uint8_t(ebx); }
  uint8_t bh() const { return uint8_t(ebx >> 8); }
  void set_ax(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
  void set_bx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
  void set_cx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
  void set_dx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
  void set_di(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
  void set_al(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
  void set_ah(uint8_t v) { eax = (eax & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void set_bl(uint8_t v) { ebx = (ebx & 0xFFFFFF00u) | v; }
  void set_bh(uint8_t v) { ebx = (ebx & 0xFFFF00FFu) | (uint32_t(v) << 8); }
};

// Conventional memory: a block of `paragraphs` 16-byte paragraphs below 1 MiB, at linear address
// segment * 16. Returns false when the request cannot be met.
bool dpmi_dos_alloc(uint16_t paragraphs, uint16_t* segment, int* selector);
bool dpmi_dos_free(int selector);

// Lock a linear region so that it stays resident while interrupts run.
bool dpmi_lock_linear(uint32_t linear, uint32_t size);

// Simulate a real-mode interrupt: registers in and out. False when the host cannot run it.
bool dpmi_real_mode_int(int intNo, RealModeRegs* regs);

// Map a physical range into linear memory; free such a mapping.
bool dpmi_map_physical(uint32_t physical, uint32_t size, uint32_t* linear);
bool dpmi_unmap_physical(uint32_t linear);

// Descriptors: allocate (-1 on failure), set base and limit, free.
int dpmi_alloc_descriptor();
bool dpmi_free_descriptor(int selector);
bool dpmi_set_segment_base(int selector, uint32_t base);
bool dpmi_set_segment_limit(int selector, uint32_t limit);

// Copy n bytes of program memory to offset `offset` of a descriptor's segment. A copy past the limit
// or outside mapped memory is a general protection fault: the program ends with a message naming it.
void dpmi_copy_to_segment(int selector, uint32_t offset, const void* src, size_t n);

// Copies to and from conventional memory at a linear address (the stand-ins for dosmemput/dosmemget).
// Out-of-range copies are general protection faults.
void dos_mem_put(const void* src, size_t n, uint32_t linear);
void dos_mem_get(uint32_t linear, size_t n, void* dst);

// Near-pointer access: while on, linear address a of conventional memory (a < 0x110000) is reached at
// dpmi_near_base() + a. dpmi_near_pointers_on returns false when the host refuses.
bool dpmi_near_pointers_on();
void dpmi_near_pointers_off();
uint8_t* dpmi_near_base();

// Protected-mode interrupt vectors and handler wrappers. A wrapper runs its handler on a stack of its own
// and never enters it a second time while it runs: an interrupt of the same vector that arrives meanwhile
// is dismissed without calling it (no acknowledge, no end of interrupt). The wrapper does not save the
// floating-point state.
using InterruptHandler = void (*)();
struct PmVector {
  InterruptHandler handler = nullptr;  // what runs when the vector is taken (a wrapper's entry)
  int wrapper = -1;                    // the wrapper's id when this record came from dpmi_wrap_handler
};
bool dpmi_get_pm_vector(int vector, PmVector* out);
bool dpmi_set_pm_vector(int vector, const PmVector* in);
bool dpmi_wrap_handler(InterruptHandler handler, PmVector* out);
bool dpmi_free_wrapper(PmVector* wrapped);

// ---------------------------------------------------------------------------------------------------
// Signal handlers that run in the program's own flow: pc_signal installs `handler` for `sig` as
// std::signal does and returns the previous disposition, but the handler runs at the main thread's next
// clock read, delay, port access or screen copy outside any interrupt handler, never inside the signal
// (where closing the display or ending the program could deadlock on what the signal interrupted).
using SignalHandler = void (*)(int);
SignalHandler pc_signal(int sig, SignalHandler handler);
void pc_run_deferred_signals();  // called by those services; runs what has come

// ---------------------------------------------------------------------------------------------------
// The assertion mechanism of the video mode library: prints "Assertion failed at %s line %d: %s\n" on
// the error stream and ends the program through the abort signal.
[[noreturn]] void pc_assert_fail(const char* file, int line, const char* condition);
#define PC_ASSERT(file, cond) ((cond) ? (void)0 : pc_assert_fail(file, __LINE__, #cond))
