// The beat of brask.s3m on its fourth channel, against the show's own timeline: every entry is
// taken on a note (never by the one-second fallback), on the same note whatever the frame rate and
// the sound block timing, with a note at least once a second, and the music lasts through the
// timeline and most of the credits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/timeline.h"
#include "tests/music_asset/s3m_view.h"

namespace {

constexpr double kTimelineStart = 20.1;  // the show starts its timeline this long after the music
constexpr size_t kFourthChannel = 3;     // every channel is enabled, so file channel 3 is the fourth

struct Beat {
  std::vector<double> notes;  // start times of the note events on the fourth channel
  double length = 0;
};

const Beat& beat() {
  static const Beat b = [] {
    Beat out;
    static const s3mview::File file = s3mview::read(BRASK_S3M_PATH);
    for (const auto& row : s3mview::play(file, &out.length))
      if ((*row.cells)[kFourthChannel].startsNote()) out.notes.push_back(row.seconds);
    return out;
  }();
  return b;
}

struct ShowRun {
  std::vector<double> takenOn;  // per entry taken: the time of the last note the taking frame saw
  std::vector<int> fallbacks;   // entries taken without a note
  double endedAt = -1;          // timeline time of the terminating entry
};

// The show's main loop at a fixed frame rate; notes reach it `lead` seconds before the row's time
// in the song (a block is computed as a whole, ahead of its playing time) or, with a negative lead,
// after it (the first block is computed at the first sound interrupt after the music starts).
ShowRun simulate(double fps, double lead, double phase) {
  const auto& notes = beat().notes;
  Timeline timeline;
  ShowRun run;
  size_t next = 0;
  for (int frame = 0; !timeline.ended && frame < int(400 * fps); frame++) {
    double t = (frame + phase) / fps;
    double music = t + kTimelineStart;
    int drum = 0;
    double last = -1;
    while (next < notes.size() && notes[next] - lead <= music) { drum++; last = notes[next]; next++; }
    timeline.step(t, drum);
    if (timeline.ended) run.endedAt = t;
    else if (timeline.modeChanged) {
      run.takenOn.push_back(last);
      if (drum == 0) run.fallbacks.push_back(timeline.i - 1);
    }
  }
  return run;
}

TEST(BraskBeat, EveryEntryIsTakenOnTheSameNoteAtAnyFrameRate) {
  ShowRun reference = simulate(60, 0.0, 0.0);
  ASSERT_EQ(reference.takenOn.size(), size_t(kScheduleLength - 1));
  EXPECT_TRUE(reference.fallbacks.empty());
  const double rates[] = {24, 30, 50, 60, 75, 144, 500};
  const double leads[] = {-0.0464, -0.0232, 0.0, 0.0232, 0.0464};
  const double phases[] = {0.0, 0.5, 0.99};
  for (double fps : rates)
    for (double lead : leads)
      for (double phase : phases) {
        ShowRun run = simulate(fps, lead, phase);
        SCOPED_TRACE(testing::Message() << fps << " fps, lead " << lead << ", phase " << phase);
        EXPECT_TRUE(run.fallbacks.empty()) << "first fallback at entry " << run.fallbacks.front();
        ASSERT_EQ(run.takenOn.size(), reference.takenOn.size());
        // Entry 0 is taken on the first frame, on the notes counted under the title.
        for (size_t k = 1; k < run.takenOn.size(); k++)
          EXPECT_DOUBLE_EQ(run.takenOn[k], reference.takenOn[k]) << "entry " << k;
      }
}

TEST(BraskBeat, ANoteAtLeastOnceASecondThroughTheTimeline) {
  ShowRun run = simulate(60, 0.0, 0.0);
  ASSERT_GT(run.endedAt, 0.0);
  const auto& notes = beat().notes;
  double previous = kTimelineStart;
  ASSERT_LT(notes.front(), kTimelineStart);  // notes under the title let the first entry in at once
  for (double n : notes) {
    if (n <= kTimelineStart) continue;
    if (n > run.endedAt + kTimelineStart) break;
    EXPECT_LT(n - previous, 1.0) << "gap before " << n;
    previous = n;
  }
}

TEST(BraskBeat, FastRunsOfShortEntriesCutOnDenserNotes) {
  // The accelerating run near the end (entries 62 to 81) asks for a cut every 1 s down to every
  // 0.05 s: its cuts come closer and closer, the last ones an eighth note (0.24 s) apart, and the
  // six half-second entries after the first fireworks get one beat (0.48 s) each, or less.
  ShowRun run = simulate(60, 0.0, 0.0);
  ASSERT_EQ(run.takenOn.size(), size_t(kScheduleLength - 1));
  auto gap = [&](size_t k) { return run.takenOn[k] - run.takenOn[k - 1]; };
  for (size_t k = 63; k <= 82; k++) EXPECT_LE(gap(k), 1.25) << k;
  EXPECT_LE(gap(82) + gap(81) + gap(80), 0.75);
  EXPECT_GT(gap(63) + gap(64), 4 * (gap(81) + gap(82)) - 1e-9);
  for (size_t k = 13; k <= 18; k++) EXPECT_LE(gap(k), 0.75) << k;
}

TEST(BraskBeat, MusicCoversTheTimelineAndMostOfTheCredits) {
  ShowRun run = simulate(60, 0.0, 0.0);
  ASSERT_GT(run.endedAt, 0.0);
  double creditsStart = run.endedAt + kTimelineStart;
  EXPECT_GT(beat().length, creditsStart + 10.0);
  EXPECT_LT(beat().length, creditsStart + 15.5);
}

}  // namespace
