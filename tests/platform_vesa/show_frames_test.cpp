// The show's display glue on cards that the named profiles do not cover: every frame it presents must
// come out on the screen as the frame buffer holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/dos-vid.h"
#include "demo/general.h"
#include "demo/pixel.h"
#include "dosvid/s_dpmi.h"
#include "dosvid/v_vesa.h"
#include "platform/machine.h"
#include "platform/vesa.h"
#include "tests/demo/expected_screen.h"

namespace {

TEST(ShowFrames, CardWithAWritableWindowBOnlyShowsEveryFrame) {
  std::vector<pixel> pattern(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) pattern[i] = pixel(i * 2654435761u >> 7);
  // 64 KiB steps with 320x200; 4 KiB steps without it, so that the show doubles into 640x480.
  for (bool doubled : {false, true}) {
    pc::VideoCardProfile profile;
    ASSERT_TRUE(pc::videoCardProfile(doubled ? "vbe12-4k" : "vbe12", &profile));
    profile.winAAttributes = 0;
    profile.winBAttributes = 7;
    if (doubled) std::erase_if(profile.modes, [](const pc::VideoModeSpec& m) { return m.width == 320; });
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.display = pc::DisplayMode::None;
    pc::Machine machine(config);
    machine.makeCurrent();
    pc::VideoCard card(machine, profile, nullptr);
    testing::internal::CaptureStdout();
    vidOpen();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(pixelDouble, doubled);
    ASSERT_EQ(writeWin, winB);
    const pixel* pictures[] = {titleData, pattern.data(), titleData};
    for (int frame = 0; frame < 3; ++frame) {
      std::memcpy(buffer, pictures[frame], sizeof buffer);
      vidShow();
      EXPECT_EQ(card.framesShown(), uint64_t(frame + 1));
      EXPECT_TRUE(card.screenImage().rgb == expectedScreen(pictures[frame], doubled).rgb)
          << (doubled ? "doubled" : "320x200") << " frame " << frame + 1 << " through window B";
    }
    vidClose();
    firstTime = true;
    curbank = -1;
  }
}

}  // namespace
