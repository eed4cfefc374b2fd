// The timeline table, the rule for taking an entry, and the flash.
#include <gtest/gtest.h>

#include <vector>

#include "demo/pixel.h"
#include "demo/timeline.h"

// The timeline as it is laid down for the show: runs of entries with one mode and one time.
struct ScheduleRun {
  int count;
  int32_t mode;
  double time;
};
constexpr ScheduleRun kShowRuns[] = {
    {1, 7, 10},   {1, 2, 15},   {1, 7, 0.66}, {1, 3, 0.2},  {1, 7, 0.66}, {1, 4, 0.2},  {1, 7, 0.66},
    {1, 2, 15},   {1, 7, 1},    {1, 1, 0.4},  {1, 7, 1},    {1, 2, 10},   {6, 2, 0.5},  {1, 2, 10},
    {1, 5, 2},    {1, 0, 10},   {6, 0, 0.5},  {1, 0, 10},   {1, 7, 5},    {6, 3, 1},    {1, 5, 2},
    {3, 3, 2},    {1, 3, 10},   {6, 4, 1},    {1, 5, 2},    {3, 4, 2},    {1, 4, 11},   {1, 7, 2},
    {1, 1, 10},   {1, 5, 2},    {1, 1, 10},   {1, 5, 2},    {1, 1, 10},   {1, 5, 2},    {1, 1, 10},
    {1, 5, 2},    {1, 1, 10},   {1, 5, 2},    {1, 0, 1},    {1, 3, 0.95}, {1, 0, 0.9},  {1, 4, 0.85},
    {1, 0, 0.8},  {1, 3, 0.75}, {1, 0, 0.7},  {1, 4, 0.65}, {1, 0, 0.6},  {1, 3, 0.55}, {1, 0, 0.5},
    {1, 4, 0.45}, {1, 0, 0.4},  {1, 3, 0.35}, {1, 0, 0.3},  {1, 4, 0.25}, {1, 0, 0.2},  {1, 3, 0.15},
    {1, 0, 0.1},  {1, 4, 0.05}, {1, 6, 5},    {1, 5, 5},    {1, -1, 0},
};

TEST(Schedule, EightyFiveEntriesEndingTheShow) {
  std::vector<ScheduleEntry> expected;
  for (const ScheduleRun& run : kShowRuns)
    for (int n = 0; n < run.count; n++) expected.push_back({run.mode, run.time});
  ASSERT_EQ(expected.size(), size_t(kScheduleLength));
  for (int i = 0; i < kScheduleLength; i++) {
    EXPECT_EQ(Schedule[i].mode, expected[size_t(i)].mode) << "entry " << i;
    EXPECT_EQ(Schedule[i].time, expected[size_t(i)].time) << "entry " << i;
  }
  double sum = 0;
  for (int i = 0; i < kScheduleLength; i++) sum += Schedule[i].time;
  EXPECT_NEAR(sum, 229.28, 1e-9);
}

TEST(Timeline, WithoutNotesEveryEntryLastsOneSecondLonger) {
  Timeline line;
  const double frame = 1.0 / 60;
  double expectedEnd = 1.0;  // the first entry at one second
  int taken = 0;
  for (int n = 0; n < 60 * 400 && !line.ended; n++) {
    double t = n * frame;
    line.step(t, 0);
    if (line.modeChanged) {
      // Taken on the first frame at or after the deadline.
      EXPECT_GE(t, expectedEnd - 1e-9);
      EXPECT_LT(t, expectedEnd + frame + 1e-9);
      EXPECT_EQ(line.mode, Schedule[taken].mode);
      expectedEnd = t + Schedule[taken].time + 1.0;
      taken++;
    }
  }
  EXPECT_TRUE(line.ended);
  EXPECT_EQ(taken, 84);
}

TEST(Timeline, NoteTakesEntryOnlyOnceItsTimeHasRunOut) {
  Timeline line;
  line.step(0.0, 3);  // notes counted since the music started take the first entry at once
  ASSERT_EQ(line.modeChanged, 1);
  EXPECT_EQ(line.mode, 7);
  EXPECT_DOUBLE_EQ(line.nextChange, 10.0);
  line.step(5.0, 1);  // too early
  EXPECT_EQ(line.modeChanged, 0);
  line.step(10.0, 0);  // time up, no note yet
  EXPECT_EQ(line.modeChanged, 0);
  line.step(10.2, 2);
  EXPECT_EQ(line.modeChanged, 1);
  EXPECT_EQ(line.mode, 2);
  EXPECT_DOUBLE_EQ(line.nextChange, 25.2);  // measured from this frame
  line.step(26.2, 0);  // one second late at the latest
  EXPECT_EQ(line.modeChanged, 1);
  EXPECT_EQ(line.i, 3);
}

TEST(Timeline, TerminatingEntryEndsWithoutDrawing) {
  Timeline line;
  double t = 0;
  while (!line.ended) {
    line.step(t, 1);
    t += 0.01;
  }
  EXPECT_EQ(line.i, 84);
  EXPECT_EQ(line.modeChanged, 0);
}

TEST(Flash, StartsAtLevel31AndFades) {
  double bright = 0;
  drawFlash(bright, true);
  for (pixel p : buffer) ASSERT_EQ(p, 0xFFDF);
  drawFlash(bright, false);
  for (pixel p : buffer) ASSERT_EQ(p, 0xF79E);
  drawFlash(bright, true);
  EXPECT_EQ(buffer[0], 0xFFDF);
  for (int n = 0; n < 200; n++) drawFlash(bright, false);
  EXPECT_EQ(buffer[31999], 0);
}
