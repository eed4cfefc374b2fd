// cuts.cpp: the cut plan of the timeline (see cuts.h).
#include "tools/music/cuts.h"

#include <algorithm>
#include <cmath>

namespace brask {

// Turns these minimum times into cut rows by walking the entries in order, each starting at the
// row where the previous one was cut. The final 0 is never read, as the loop stops one entry
// earlier.
const double kEntryTime[kEntries] = {
    10,   15,   0.66, 0.2,  0.66, 0.2,  0.66, 15,   1,    0.4,  1,    10,   0.5,  0.5,  0.5,  0.5,  0.5,
    0.5,  10,   2,    10,   0.5,  0.5,  0.5,  0.5,  0.5,  0.5,  10,   5,    1,    1,    1,    1,    1,
    1,    2,    2,    2,    2,    10,   1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    11,
    2,    10,   2,    10,   2,    10,   2,    10,   2,    10,   2,    1,    0.95, 0.9,  0.85, 0.8,  0.75,
    0.7,  0.65, 0.6,  0.55, 0.5,  0.45, 0.4,  0.35, 0.3,  0.25, 0.2,  0.15, 0.1,  0.05, 5,    5,    0,
};

double rowSeconds(int row) { return row * kRowSeconds; }

// Skips the unused slot 0, whose value 0 would otherwise make row 0 a cut.
bool CutPlan::isTake(int row) const {
  return std::find(takeRow.begin() + 1, takeRow.end(), row) != takeRow.end();
}

CutPlan planCuts(int rows) {
  CutPlan plan;
  plan.takeRow.assign(kEntries, 0);
  plan.quiet.assign(size_t(rows), false);
  double start = kTimelineStart;  // the first entry is taken as the timeline starts
  for (int k = 0; k + 1 < kEntries; k++) {
    double end = start + kEntryTime[k];
    // The 1e-9 keeps an exact hit on its row: 46.08 s / 0.12 s stays 384 despite rounding error.
    int row = int(std::ceil((end + kCutMargin) / kRowSeconds - 1e-9));
    bool run = k >= kRunFirst && k <= kRunLast;
    // For example, 46.34 s gives row 387, moved to 388; rows 386 and 387 then become quiet.
    if (!run && row % 2 != 0) row++;  // cuts fall on eighth notes
    for (int r = int(std::ceil((end - kCutMargin) / kRowSeconds - 1e-9)); r < row; r++)
      if (r >= 0 && r < rows) plan.quiet[size_t(r)] = true;
    plan.takeRow[size_t(k + 1)] = row;
    start = rowSeconds(row);
  }
  plan.endRow = plan.takeRow[kEntries - 1];
  return plan;
}

}  // namespace brask
