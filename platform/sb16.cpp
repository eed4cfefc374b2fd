// sb16.cpp: placeholder until the emulated Sound Blaster 16 is in: no card.
#include "platform/machine.h"

namespace pc {
std::unique_ptr<TimedDevice> createSoundCard(Machine&) { return nullptr; }
}  // namespace pc
