// cuts.h: where the show's timeline will cut, worked out from the minimum times of its entries, so
// that the song can put a beat on its fourth channel exactly there.
//
// The show starts its timeline 20.1 s after the music. An entry gives way at the first note on the
// fourth channel once its time has run out (or a second later). Every cut is placed on the first
// eighth note (sixteenth in the accelerating run near the end, so that it speeds up smoothly) that
// falls at least kCutMargin after the entry's time runs out, and the fourth channel stays silent
// from kCutMargin before that moment up to the cut, so that frame timing and the sound block size
// cannot move a cut to another note.
#pragma once

#include <vector>

#include "tools/music/song.h"

namespace brask {

constexpr double kTimelineStart = 20.1;  // seconds of music before the timeline starts
constexpr int kIntroRows = 168;          // 20.16 s: the first downbeat falls just after the start
constexpr double kCutMargin = 0.06;
constexpr int kEntries = 85;             // the last one ends the timeline
constexpr int kRunFirst = 62, kRunLast = 81;  // the accelerating run of short entries

struct CutPlan {
  std::vector<int> takeRow;   // entry k (1..84) is taken at the note of this row; [0] is unused
  std::vector<bool> quiet;    // rows on which the fourth channel must not start a note
  int endRow = 0;             // the row at which the last entry ends the timeline
  bool isTake(int row) const;
};

// The minimum time of each timeline entry, in seconds.
extern const double kEntryTime[kEntries];

double rowSeconds(int row);
CutPlan planCuts(int rows);

}  // namespace brask
