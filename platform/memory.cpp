// memory.cpp: the emulated address spaces: conventional memory, device windows laid over linear
// addresses, and physical ranges of devices mapped to linear addresses of their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"

namespace pc {

namespace {
// Resolves emulated linear addresses to either conventional RAM or a device window. The list
// windows_ holds both attached windows and mappings of offered physical ranges, and walk cuts a
// span into pieces along it. contains, read and write share that walk, so they agree on what is
// mapped. A span with a hole in it ends the program through fault.
constexpr uint32_t kMappingAlign = 0x1000;
constexpr uint32_t kMappingGap = 0x10000;  // unmapped space between mappings, so overruns fault
}  // namespace

Memory::Memory() : ram_(new uint8_t[kConventionalSize]()) {}

void Memory::attachWindow(uint32_t linear, uint32_t size, MemoryWindow* window) {
  windows_.push_back({linear, size, window, 0});
}

// Matches by pointer, so it removes mappings made by mapPhysical as well as attached windows. The
// list doesn't own the object: detach it before destroying it, or walk will hand out a dangling
// pointer.
void Memory::detachWindow(MemoryWindow* window) {
  std::erase_if(windows_, [window](const Window& w) { return w.window == window; });
}

void Memory::offerPhysical(uint32_t physical, uint32_t size, MemoryWindow* window) {
  physical_.push_back({physical, size, window, 0});
}

void Memory::withdrawPhysical(MemoryWindow* window) {
  std::erase_if(physical_, [window](const Window& w) { return w.window == window; });
  detachWindow(window);  // its mappings go with it
}

bool Memory::mapPhysical(uint32_t physical, uint32_t size, uint32_t* linear) {
  if (size == 0) return false;
  for (const Window& offer : physical_) {
    uint64_t end = uint64_t(physical) + size;
    if (physical < offer.linear || end > uint64_t(offer.linear) + offer.size) continue;
    // Rounds up past the gap: from 0x40000000, a size of 0x1800 puts the next mapping at
    // 0x40012000. The 64-bit sum lets the check below catch running out of linear space.
    uint64_t next = (uint64_t(nextMapping_) + size + kMappingGap + kMappingAlign - 1) & ~uint64_t(kMappingAlign - 1);
    if (next > 0xFFFFFFFFull) return false;
    windows_.push_back({nextMapping_, size, offer.window, physical - offer.linear});
    *linear = nextMapping_;
    nextMapping_ = uint32_t(next);
    return true;
  }
  return false;
}

bool Memory::unmapPhysical(uint32_t linear) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    // Needs the exact start of a mapping. The lower bound keeps windows attached below it from
    // being removed here. The freed range is not reused, as nextMapping_ only grows.
    if (it->linear == linear && it->linear >= 0x40000000u) {
      windows_.erase(it);
      return true;
    }
  }
  return false;
}

// Splits [linear, linear + n) at window edges. Later windows lie on top of earlier ones, and windows on
// top of conventional memory.
template <typename Chunk>
uint64_t Memory::walk(uint32_t linear, size_t n, Chunk&& chunk) const {
  uint64_t address = linear;
  const uint64_t end = address + n;
  while (address < end) {
    uint64_t pieceEnd = end;
    const Window* top = nullptr;
    // Newest first, so the first window containing the address is the top one. With a window at
    // 0xA0000, a 0x20-byte span from 0x9FFF0 is cut there into two pieces of 0x10.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      uint64_t wStart = it->linear, wEnd = wStart + it->size;
      if (address >= wStart && address < wEnd) {
        top = &*it;
        if (wEnd < pieceEnd) pieceEnd = wEnd;
        break;
      }
      // A window above this piece that starts inside it cuts the piece short.
      if (wStart > address && wStart < pieceEnd) pieceEnd = wStart;
    }
    if (!top) {
      // Returns the first unmapped address, after chunk has already run for the pieces before it.
      if (address >= kConventionalSize) return address;
      if (pieceEnd > kConventionalSize) pieceEnd = kConventionalSize;
    }
    chunk(uint32_t(address), size_t(pieceEnd - address), top ? top->window : nullptr,
          top ? uint32_t(address - top->linear + top->windowOffset) : 0u);
    address = pieceEnd;
  }
  return UINT64_MAX;
}

bool Memory::contains(uint32_t linear, size_t n) const {
  return walk(linear, n, [](uint32_t, size_t, MemoryWindow*, uint32_t) {}) == UINT64_MAX;
}

void Memory::write(uint32_t linear, const void* src, size_t n) {
  // A dry run first, so that a faulting write changes neither RAM nor a device.
  uint64_t gap = walk(linear, n, [](uint32_t, size_t, MemoryWindow*, uint32_t) {});
  if (gap != UINT64_MAX) fault("write outside memory", uint32_t(gap));
  const uint8_t* bytes = static_cast<const uint8_t*>(src);
  walk(linear, n, [&](uint32_t address, size_t count, MemoryWindow* window, uint32_t offset) {
    const uint8_t* from = bytes + (address - linear);
    if (window) window->write(offset, from, count);
    else std::memcpy(ram_.get() + address, from, count);
  });
}

void Memory::read(uint32_t linear, void* dst, size_t n) {
  uint64_t gap = walk(linear, n, [](uint32_t, size_t, MemoryWindow*, uint32_t) {});
  if (gap != UINT64_MAX) fault("read outside memory", uint32_t(gap));
  uint8_t* bytes = static_cast<uint8_t*>(dst);
  walk(linear, n, [&](uint32_t address, size_t count, MemoryWindow* window, uint32_t offset) {
    uint8_t* to = bytes + (address - linear);
    if (window) window->read(offset, to, count);
    else std::memcpy(to, ram_.get() + address, count);
  });
}

void fault(const char* what, uint32_t linear) {
  std::fprintf(stderr, "General protection fault: %s at linear 0x%08X\n", what, unsigned(linear));
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace pc
