// dpmi.cpp: the services of pc.h on the current machine: ports, interrupt flag, clock, and the DPMI
// host (conventional memory, descriptors, mappings, copies, near pointers, vectors and wrappers).
#include <cstdio>

#include "platform/internal.h"

namespace pc {
namespace {

using Service = Machine::Service;

constexpr uint16_t kDosFirstSegment = 0x1000;  // below: the emulated DOS and its data
constexpr uint16_t kDosEndSegment = 0xA000;    // video memory starts here
constexpr int kFirstDescriptorIndex = 0x10;
constexpr int kDescriptorCount = 1024;

Machine::Impl& impl() { return currentMachine().impl(); }

// Selectors look like those of a DPMI client: table index << 3, local table, privilege 3.
int selectorOf(size_t index) { return int((index + kFirstDescriptorIndex) << 3 | 7); }

// Reverses selectorOf: 0x87 is table index 0, 0x8F index 1. Null comes back for wrong low three
// bits, an index outside the table or an entry that has been freed. The pointer leads into a
// vector, so it must not be kept across newDescriptor, whose push_back may move the table.
Descriptor* descriptorOf(Machine::Impl& m, int selector) {
  if ((selector & 7) != 7) return nullptr;
  long index = long(selector >> 3) - kFirstDescriptorIndex;
  if (index < 0 || index >= long(m.descriptors.size()) || !m.descriptors[size_t(index)].used) return nullptr;
  return &m.descriptors[size_t(index)];
}

// The lowest freed entry is reused before the table grows, so a selector value can come back for a
// different owner. The new entry has base 0 and limit 0, which covers a single byte until the
// limit is set.
int newDescriptor(Machine::Impl& m) {
  for (size_t i = 0; i < m.descriptors.size(); ++i) {
    if (!m.descriptors[i].used) {
      m.descriptors[i] = Descriptor{true, false, 0, 0};
      return selectorOf(i);
    }
  }
  if (m.descriptors.size() >= size_t(kDescriptorCount)) return -1;
  m.descriptors.push_back(Descriptor{true, false, 0, 0});
  return selectorOf(m.descriptors.size() - 1);
}

}  // namespace
}  // namespace pc

using namespace pc;

uint8_t port_in8(uint16_t port) {
  pc_run_deferred_signals();
  Machine& m = currentMachine();
  Busy busy(m.impl());
  return m.ports().in8(port);
}

void port_out8(uint16_t port, uint8_t value) {
  pc_run_deferred_signals();
  Machine& m = currentMachine();
  Busy busy(m.impl());
  m.ports().out8(port, value);
}

// One Busy covers both halves, so a kick cannot run device service or an interrupt between the low
// and the high byte. Port 0xFFFF takes its high byte from port 0.
uint16_t port_in16(uint16_t port) {
  pc_run_deferred_signals();
  Machine& m = currentMachine();
  Busy busy(m.impl());
  uint8_t low = m.ports().in8(port);
  uint8_t high = m.ports().in8(uint16_t(port + 1));
  return uint16_t(low | high << 8);
}

void port_out16(uint16_t port, uint16_t value) {
  pc_run_deferred_signals();
  Machine& m = currentMachine();
  Busy busy(m.impl());
  m.ports().out8(port, uint8_t(value));
  m.ports().out8(uint16_t(port + 1), uint8_t(value >> 8));
}

void cpu_disable_interrupts() { currentMachine().setInterruptFlag(false); }
void cpu_enable_interrupts() { currentMachine().setInterruptFlag(true); }
bool cpu_interrupts_enabled() { return currentMachine().interruptFlag(); }

uint64_t timer_count() {
  pc_run_deferred_signals();
  return currentMachine().readClock();
}

void delay_ms(unsigned ms) {
  pc_run_deferred_signals();
  currentMachine().delay(ms);
}

// The outputs are written only once a gap and a descriptor have both been found; a failure changes
// neither them nor the block list.
bool dpmi_dos_alloc(uint16_t paragraphs, uint16_t* segment, int* selector) {
  Machine::Impl& m = impl();
  if (m.failing(Service::DosAlloc) || paragraphs == 0) return false;
  // First fit in the gaps between the blocks, which are kept in address order.
  uint32_t start = kDosFirstSegment;
  size_t at = 0;
  for (; at < m.dosBlocks.size(); ++at) {
    // start is the end of the previous block. With blocks at 0x1000 (0x20 paragraphs) and 0x1040,
    // the first gap is 0 and the second 0x20, so a request for 0x20 stops with start 0x1020 and at
    // 1. The subtraction is unsigned and relies on the blocks being sorted and not overlapping.
    if (m.dosBlocks[at].segment - start >= paragraphs) break;
    start = uint32_t(m.dosBlocks[at].segment) + m.dosBlocks[at].paragraphs;
  }
  if (kDosEndSegment < start || kDosEndSegment - start < paragraphs) return false;
  int sel = newDescriptor(m);
  if (sel < 0) return false;
  Descriptor* d = descriptorOf(m, sel);
  d->dosBlock = true;
  d->base = start * 16;
  // A limit is the last valid offset, so one paragraph gives 15.
  d->limit = uint32_t(paragraphs) * 16 - 1;
  m.dosBlocks.insert(m.dosBlocks.begin() + long(at), DosBlock{uint16_t(start), paragraphs, sel});
  *segment = uint16_t(start);
  *selector = sel;
  return true;
}

bool dpmi_dos_free(int selector) {
  Machine::Impl& m = impl();
  if (m.failing(Service::DosFree)) return false;
  for (auto it = m.dosBlocks.begin(); it != m.dosBlocks.end(); ++it) {
    if (it->selector != selector) continue;
    // The descriptor is certain to exist, because dpmi_free_descriptor refuses one that belongs to
    // a block; hence no null check.
    descriptorOf(m, selector)->used = false;
    m.dosBlocks.erase(it);
    return true;
  }
  return false;
}

bool dpmi_lock_linear(uint32_t, uint32_t) { return !impl().failing(Service::Lock); }

// The registered service works on the caller's registers in place, so results come back through
// regs. An interrupt with no service returns false and leaves regs as they were.
bool dpmi_real_mode_int(int intNo, RealModeRegs* regs) {
  Machine::Impl& m = impl();
  if (m.failing(Service::RealModeInt)) return false;
  auto it = m.realModeServices.find(intNo);
  if (it == m.realModeServices.end()) return false;
  it->second(*regs);
  return true;
}

bool dpmi_map_physical(uint32_t physical, uint32_t size, uint32_t* linear) {
  Machine::Impl& m = impl();
  if (m.failing(Service::MapPhysical)) return false;
  return m.memory.mapPhysical(physical, size, linear);
}

bool dpmi_unmap_physical(uint32_t linear) {
  Machine::Impl& m = impl();
  if (m.failing(Service::UnmapPhysical)) return false;
  return m.memory.unmapPhysical(linear);
}

int dpmi_alloc_descriptor() {
  Machine::Impl& m = impl();
  if (m.failing(Service::AllocDescriptor)) return -1;
  return newDescriptor(m);
}

bool dpmi_free_descriptor(int selector) {
  Machine::Impl& m = impl();
  if (m.failing(Service::FreeDescriptor)) return false;
  Descriptor* d = descriptorOf(m, selector);
  if (!d || d->dosBlock) return false;  // a block's descriptor goes with the block
  d->used = false;
  return true;
}

bool dpmi_set_segment_base(int selector, uint32_t base) {
  Machine::Impl& m = impl();
  if (m.failing(Service::SetBase)) return false;
  Descriptor* d = descriptorOf(m, selector);
  if (!d) return false;
  d->base = base;
  return true;
}

bool dpmi_set_segment_limit(int selector, uint32_t limit) {
  Machine::Impl& m = impl();
  if (m.failing(Service::SetLimit)) return false;
  Descriptor* d = descriptorOf(m, selector);
  if (!d) return false;
  d->limit = limit;
  return true;
}

void dpmi_copy_to_segment(int selector, uint32_t offset, const void* src, size_t n) {
  pc_run_deferred_signals();
  Machine::Impl& m = impl();
  Descriptor* d = descriptorOf(m, selector);
  char what[96];
  if (!d) {
    std::snprintf(what, sizeof what, "copy to selector 0x%04X, which is not allocated,", unsigned(selector));
    fault(what, offset);
  }
  // Without this exit, n = 0 at offset 0 would make offset + n - 1 wrap to a huge 64-bit value and
  // fault. The selector must be valid even for an empty copy.
  if (n == 0) return;
  // With limit 0xFFFF and offset 0xFFF0, 16 bytes end exactly at the limit and pass, while 17
  // fault.
  if (uint64_t(offset) + n - 1 > d->limit) {
    std::snprintf(what, sizeof what, "copy of %zu bytes to offset 0x%X past the limit 0x%X of selector 0x%04X", n,
                  unsigned(offset), unsigned(d->limit), unsigned(selector));
    fault(what, uint32_t(uint64_t(d->base) + d->limit + 1));
  }
  uint64_t linear = uint64_t(d->base) + offset;
  if (linear + n > 0x100000000ull) fault("copy past the end of the address space", uint32_t(linear));
  m.memory.write(uint32_t(linear), src, n);
}

void dos_mem_put(const void* src, size_t n, uint32_t linear) {
  Machine::Impl& m = impl();
  // The sum is taken in 64 bits so that a high address cannot wrap past the check. The fault names
  // the first byte outside: the end of memory when the copy starts inside, otherwise its start.
  if (uint64_t(linear) + n > Memory::kConventionalSize)
    fault("copy to conventional memory past its end", linear < Memory::kConventionalSize ? Memory::kConventionalSize : linear);
  m.memory.write(linear, src, n);
}

void dos_mem_get(uint32_t linear, size_t n, void* dst) {
  Machine::Impl& m = impl();
  if (uint64_t(linear) + n > Memory::kConventionalSize)
    fault("copy from conventional memory past its end", linear < Memory::kConventionalSize ? Memory::kConventionalSize : linear);
  m.memory.read(linear, dst, n);
}

bool dpmi_near_pointers_on() {
  Machine::Impl& m = impl();
  if (m.failing(Service::NearPointers)) return false;
  m.nearPointers = true;
  return true;
}

void dpmi_near_pointers_off() { impl().nearPointers = false; }

// Index 0 is linear address 0. Accesses through this pointer go straight to the RAM, so device
// windows laid over it are bypassed, as are Memory's bounds checks.
uint8_t* dpmi_near_base() { return impl().memory.conventional(); }

bool dpmi_get_pm_vector(int vector, PmVector* out) {
  Machine::Impl& m = impl();
  if (m.failing(Service::GetVector) || vector < 0 || vector > 255) return false;
  *out = m.vectors[size_t(vector)];
  return true;
}

bool dpmi_set_pm_vector(int vector, const PmVector* in) {
  Machine::Impl& m = impl();
  if (m.failing(Service::SetVector) || vector < 0 || vector > 255) return false;
  // Holds off a kick while the vector is copied, so that no interrupt is dispatched through a
  // half-written entry.
  Busy busy(m);
  m.vectors[size_t(vector)] = *in;
  return true;
}

bool dpmi_wrap_handler(InterruptHandler handler, PmVector* out) {
  Machine::Impl& m = impl();
  if (m.failing(Service::WrapHandler) || !handler) return false;
  for (int slot = 0; slot < kWrapperSlots; ++slot) {
    Wrapper& w = m.wrappers[size_t(slot)];
    if (w.used) continue;
    Busy busy(m);
    w.used = true;
    w.handler = handler;
    w.running = 0;
    out->handler = wrapperEntry(slot);
    out->wrapper = slot;
    return true;
  }
  return false;
}

// Releases the slot for reuse by dpmi_wrap_handler. The vector table is not touched, so a vector
// set to this wrapper still points at the slot's entry and needs replacing before the free.
bool dpmi_free_wrapper(PmVector* wrapped) {
  Machine::Impl& m = impl();
  if (m.failing(Service::FreeWrapper)) return false;
  int slot = wrapped->wrapper;
  if (slot < 0 || slot >= kWrapperSlots || !m.wrappers[size_t(slot)].used) return false;
  Busy busy(m);
  m.wrappers[size_t(slot)].used = false;
  m.wrappers[size_t(slot)].handler = nullptr;
  return true;
}
