// score.h: the composition of "brask": its sections, parts and the beat of the fourth channel.
#pragma once

#include "tools/music/cuts.h"
#include "tools/music/song.h"

namespace brask {

constexpr int kSongRows = 36 * kRowsPerPattern;  // 276.48 s

// Channels of the song. Each part that should sound in the middle is doubled on a neighbour of
// the other side; the fourth channel carries the beat that the show's timeline follows.
enum Channel : int {
  kBassLeft = 0,
  kBassRight,
  kSnareChannel,
  kBeat,        // the fourth channel
  kBeatDouble,
  kHats,
  kPadLow,
  kPadHigh,
  kLeadChannel,
  kEcho,
  kArp,
  kEffects,
};

Song composeBrask();

}  // namespace brask
