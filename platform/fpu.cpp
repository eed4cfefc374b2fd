// fpu.cpp: the floating-point exception masks and the save and restore of the whole floating-point
// state around an interrupt handler.
#include <cfenv>
#include <cstring>

#include "platform/pc.h"

namespace {
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kX87 = true;
struct X87Image {
  unsigned char bytes[108];
};
static_assert(sizeof(X87Image) == sizeof(FpuState::x87));
#else
constexpr bool kX87 = false;
#endif
}  // namespace

void fpu_mask_all_exceptions() {
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#endif
#if defined(__x86_64__) || defined(__i386__)
  // <cfenv> knows five exceptions; the x87 and SSE units have a sixth, the denormal operand.
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  control |= 0x3F;
  asm volatile("fldcw %0" : : "m"(control));
  uint32_t mxcsr;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr |= 0x1F80;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
}

void fpu_save(FpuState* state) {
  std::fegetenv(&state->env);
  if constexpr (kX87) {
#if defined(__x86_64__) || defined(__i386__)
    // The register stack as well; fnsave leaves the unit initialised, a clean start for the handler.
    asm volatile("fnsave %0" : "=m"(*reinterpret_cast<X87Image*>(state->x87)));
#endif
  } else {
    std::memset(state->x87, 0, sizeof state->x87);
  }
}

void fpu_restore(const FpuState* state) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("frstor %0" : : "m"(*reinterpret_cast<const X87Image*>(state->x87)));
#endif
  std::fesetenv(&state->env);
}
