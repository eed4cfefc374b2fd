// A card jumpered to IRQ 2, named so in BLASTER, drives the show as a card on IRQ 5 does: an AT routes
// the line through the second controller to the vector of line 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_show.h"

namespace {

struct CardRun {
  const char* name;
  const char* card;
  const char* blaster;
};

TEST(ShowOnIrq2, PlaysExactlyTheSoundOfAnIrq5Run) {
  const CardRun runs[] = {{"irq5", "sb16", "A220 I5 D1 H5"}, {"irq2", "sb16:I2", "A220 I2 D1 H5"}};
  std::vector<uint8_t> sound[2];
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(runs[k].blaster);
    std::string dir = makeShowDir(runs[k].name);
    auto env = headlessEnv();
    env["BLASTER"] = runs[k].blaster;
    env["ZELVO_SOUND_CARD"] = runs[k].card;
    env["ZELVO_AUDIO"] = "wav:" + dir + "/show.wav";
    // Control-C a second into the timeline, past 20 s of sound.
    ShowRun run = runShow(dir, env, refreshesReached(dir, kOpeningRefreshes + 60));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find("Sound couldn't initialize."), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    std::vector<uint8_t> wav = readFile(dir + "/show.wav");
    if (wav.size() > 44) sound[k].assign(wav.begin() + 44, wav.end());
  }
  // Each run was stopped a moment after 20 s of sound: they must agree as far as the shorter one goes.
  size_t common = std::min(sound[0].size(), sound[1].size());
  ASSERT_GT(common, size_t(20 * 44100 * 4)) << "bytes of sound: " << sound[0].size() << " and " << sound[1].size();
  auto [irq5, irq2] = std::mismatch(sound[0].begin(), sound[0].begin() + long(common), sound[1].begin());
  EXPECT_EQ(irq5 - sound[0].begin(), long(common)) << "the runs part at byte " << (irq5 - sound[0].begin());
  EXPECT_NE(std::count(sound[0].begin(), sound[0].begin() + long(common), 0), long(common)) << "no music played";
}

}  // namespace
