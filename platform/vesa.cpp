// vesa.cpp: placeholder until the emulated VESA card is in: no card.
#include "platform/machine.h"

namespace pc {
std::unique_ptr<TimedDevice> createVideoCard(Machine&) { return nullptr; }
}  // namespace pc
