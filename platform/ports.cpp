// ports.cpp: the I/O port bus. Each port has at most one owner; an unowned port reads 0xFF.
#include "platform/machine.h"

namespace pc {

void PortBus::attach(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < uint32_t(first) + count && p < owner_.size(); ++p) owner_[p] = device;
}

void PortBus::detach(PortDevice* device) {
  for (auto& owner : owner_)
    if (owner == device) owner = nullptr;
}

uint8_t PortBus::in8(uint16_t port) {
  PortDevice* device = owner_[port];
  return device ? device->in8(port) : 0xFF;
}

void PortBus::out8(uint16_t port, uint8_t value) {
  if (PortDevice* device = owner_[port]) device->out8(port, value);
}

}  // namespace pc
