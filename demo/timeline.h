// timeline.h: the show's fixed timeline and the rule that moves it on the beat.
#pragma once

#include <cstdint>

struct ScheduleEntry {
  int32_t mode;  // 0-7 an effect, -1 the end
  double time;   // minimum duration in seconds, from the frame the entry was taken
};

constexpr int kScheduleLength = 85;
extern const ScheduleEntry Schedule[kScheduleLength];

constexpr int kNoMode = -2;  // nothing drawn: before the first entry, after the figures have finished

// Where the loop stands in the timeline.
struct Timeline {
  int i = 0;               // next entry to take
  int mode = kNoMode;      // current mode
  double nextChange = 0;   // when the current entry's time runs out
  int modeChanged = 0;     // 1 on the frame an entry was taken
  bool ended = false;      // the terminating entry was taken

  // One frame at time t with drum notes seen since the last frame: takes the next entry when its time
  // has run out and a note started, or a second later at the latest.
  void step(double t, int drum);
};

// Mode 7: relit to full on the entry's first frame or a note, then fading by 0.95 per frame.
void drawFlash(double& drumBright, bool relight);
