// instruments.h: the synthesised instruments of the song, in the order of their numbers.
#pragma once

#include <vector>

#include "tools/music/song.h"

namespace brask {

// 1-based instrument numbers, as the pattern cells name them.
enum InstrumentId : uint8_t {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kClap,
  kCrash,
  kTom,
  kRiser,
  kBass,
  kLead,
  kPluck,
  kBell,
  kMarimba,
  kPadMinor,
  kPadMajor,
  kPadMinor7,
  kPadMajor7,
  kInstrumentCount = kPadMajor7
};

// Pitch at which a pitched instrument sounds when the note C-4 is written (its sample rate holds a
// whole number of cycles per loop at that pitch).
constexpr double kMiddleC = 261.6255653;

std::vector<Instrument> makeInstruments();

}  // namespace brask
