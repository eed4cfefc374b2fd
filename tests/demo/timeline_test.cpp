// The timeline table, the rule for taking an entry, and the flash.
#include <gtest/gtest.h>

#include "demo/pixel.h"
#include "demo/timeline.h"

TEST(Schedule, EightyFiveEntriesEndingTheShow) {
  double sum = 0;
  for (int i = 0; i < kScheduleLength; i++) sum += Schedule[i].time;
  EXPECT_NEAR(sum, 229.28, 1e-9);
  EXPECT_EQ(Schedule[0].mode, 7);
  EXPECT_EQ(Schedule[83].mode, 5);
  EXPECT_EQ(Schedule[84].mode, -1);
  for (int i = 0; i < kScheduleLength - 1; i++) EXPECT_GE(Schedule[i].mode, 0) << i;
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
