// timeline.cpp: the 85 entries of the show and the rule for taking the next one.
#include "demo/timeline.h"

#include "demo/pixel.h"

// Runs the show from a table: step takes the entries of Schedule in order and reports the current
// mode, and drawFlash fills the frame for mode 7. The -1 entry has to stay last, since it alone
// keeps step from reading past the table.
const ScheduleEntry Schedule[kScheduleLength] = {
    {7, 10},   {2, 15},   {7, 0.66}, {3, 0.2},  {7, 0.66}, {4, 0.2},  {7, 0.66}, {2, 15},   {7, 1},
    {1, 0.4},  {7, 1},    {2, 10},   {2, 0.5},  {2, 0.5},  {2, 0.5},  {2, 0.5},  {2, 0.5},  {2, 0.5},
    {2, 10},   {5, 2},    {0, 10},   {0, 0.5},  {0, 0.5},  {0, 0.5},  {0, 0.5},  {0, 0.5},  {0, 0.5},
    {0, 10},   {7, 5},    {3, 1},    {3, 1},    {3, 1},    {3, 1},    {3, 1},    {3, 1},    {5, 2},
    {3, 2},    {3, 2},    {3, 2},    {3, 10},   {4, 1},    {4, 1},    {4, 1},    {4, 1},    {4, 1},
    {4, 1},    {5, 2},    {4, 2},    {4, 2},    {4, 2},    {4, 11},   {7, 2},    {1, 10},   {5, 2},
    {1, 10},   {5, 2},    {1, 10},   {5, 2},    {1, 10},   {5, 2},    {1, 10},   {5, 2},    {0, 1},
    {3, 0.95}, {0, 0.9},  {4, 0.85}, {0, 0.8},  {3, 0.75}, {0, 0.7},  {4, 0.65}, {0, 0.6},  {3, 0.55},
    {0, 0.5},  {4, 0.45}, {0, 0.4},  {3, 0.35}, {0, 0.3},  {4, 0.25}, {0, 0.2},  {3, 0.15}, {0, 0.1},
    {4, 0.05}, {6, 5},    {5, 5},    {-1, 0},
};

void Timeline::step(double t, int drum) {
  modeChanged = 0;
  if (ended) return;
  // An entry of 0.5 s taken at t = 20 ignores a note at 20.3, ends on one at 20.6, and without any
  // gives way at 21.5.
  if ((drum != 0 && t >= nextChange) || t >= nextChange + 1.0) {
    mode = Schedule[i].mode;
    if (mode == -1) {
      ended = true;
      return;
    }
    nextChange = t + Schedule[i].time;
    i++;
    modeChanged = 1;
  }
}

void drawFlash(double& drumBright, bool relight) {
  if (relight) drumBright = 1.0;
  int level = int(drumBright * 32.0);
  if (level > 31) level = 31;
  // 2113 is 2048 + 64 + 1, which puts level in red, the upper five green bits and blue alike; a
  // level of 32 would spill out of its fields.
  pixel grey = pixel(level * 2113);
  for (pixel& p : buffer) p = grey;
  drumBright *= 0.95;
}
