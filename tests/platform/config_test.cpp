// Reading the machine's configuration from the ZELVO_* variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/machine.h"

namespace {

// The tests share one process environment, so a variable that a test sets belongs in this list.
// Otherwise it could leak into later tests, and one exported in the user's shell would upset the
// defaults test.
constexpr const char* kVariables[] = {"ZELVO_CLOCK",    "ZELVO_DISPLAY", "ZELVO_AUDIO",         "ZELVO_SOUND_CARD",
                                      "ZELVO_VIDEO_CARD", "ZELVO_CAPTURE", "ZELVO_CAPTURE_EVERY", "ZELVO_FPS"};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style a death test runs the test binary again and the child repeats the test up to
    // its EXPECT_EXIT. SetUp clears the variables there too, so the setenv has to come before the
    // EXPECT_EXIT in the same test. googletest restores its flags after each test, hence the
    // setting here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* v : kVariables) unsetenv(v);
  }
  void TearDown() override {
    // Needed for a test that leaves its variable set, as the last one does with ZELVO_VIDEO_CARD.
    for (const char* v : kVariables) unsetenv(v);
  }
};

TEST_F(ConfigTest, DefaultsWithNothingSet) {
  pc::Config c = pc::Config::fromEnvironment();
  EXPECT_EQ(c.clock, pc::ClockMode::Real);
  EXPECT_EQ(c.display, pc::DisplayMode::Auto);
  EXPECT_EQ(c.audio, pc::AudioMode::Auto);
  EXPECT_TRUE(c.soundCard.present);
  // A partial card setting falls back to these values: "sb16:I10" below changes the irq and keeps
  // base 0x220 and dma8 1.
  EXPECT_EQ(c.soundCard.base, 0x220);
  EXPECT_EQ(c.soundCard.irq, 5);
  EXPECT_EQ(c.soundCard.dma8, 1);
  EXPECT_EQ(c.soundCard.dma16, 5);
  EXPECT_EQ(c.videoCard, "vbe2");
  // Unset means an empty path, but ZELVO_CAPTURE set to "" is rejected below.
  EXPECT_EQ(c.captureDir, "");
  EXPECT_EQ(c.captureEvery, 1);
  EXPECT_EQ(c.fps, 60);
}

struct GoodCase {
  const char* variable;
  const char* value;
  // Looks only at the fields the case is about; std::function lets lambdas of different types
  // share one array.
  std::function<bool(const pc::Config&)> holds;
};

TEST_F(ConfigTest, AcceptedValues) {
  const GoodCase cases[] = {
      {"ZELVO_CLOCK", "virtual", [](auto& c) { return c.clock == pc::ClockMode::Virtual; }},
      {"ZELVO_CLOCK", "real", [](auto& c) { return c.clock == pc::ClockMode::Real; }},
      {"ZELVO_DISPLAY", "window", [](auto& c) { return c.display == pc::DisplayMode::Window; }},
      {"ZELVO_DISPLAY", "none", [](auto& c) { return c.display == pc::DisplayMode::None; }},
      {"ZELVO_AUDIO", "device", [](auto& c) { return c.audio == pc::AudioMode::Device; }},
      {"ZELVO_AUDIO", "none", [](auto& c) { return c.audio == pc::AudioMode::None; }},
      {"ZELVO_AUDIO", "wav:out/a b.wav",
       [](auto& c) { return c.audio == pc::AudioMode::Wav && c.wavPath == "out/a b.wav"; }},
      {"ZELVO_SOUND_CARD", "none", [](auto& c) { return !c.soundCard.present; }},
      {"ZELVO_SOUND_CARD", "sb16",
       [](auto& c) { return c.soundCard.present && c.soundCard.base == 0x220 && c.soundCard.irq == 5; }},
      {"ZELVO_SOUND_CARD", "sb16:A240:I7:D3:H5",
       [](auto& c) {
         // The A field is read as hexadecimal, so A240 gives 0x240, while I10 below gives irq 10
         // in decimal. Fields may come in another order, as in H7:A2F0.
         return c.soundCard.base == 0x240 && c.soundCard.irq == 7 && c.soundCard.dma8 == 3 && c.soundCard.dma16 == 5;
       }},
      {"ZELVO_SOUND_CARD", "sb16:I2", [](auto& c) { return c.soundCard.irq == 2; }},
      {"ZELVO_SOUND_CARD", "sb16:I10",
       [](auto& c) { return c.soundCard.irq == 10 && c.soundCard.base == 0x220 && c.soundCard.dma8 == 1; }},
      {"ZELVO_SOUND_CARD", "sb16:H7:A2F0", [](auto& c) { return c.soundCard.dma16 == 7 && c.soundCard.base == 0x2F0; }},
      {"ZELVO_VIDEO_CARD", "vbe12-4k", [](auto& c) { return c.videoCard == "vbe12-4k"; }},
      {"ZELVO_VIDEO_CARD", "novbe", [](auto& c) { return c.videoCard == "novbe"; }},
      {"ZELVO_CAPTURE", "/tmp/frames", [](auto& c) { return c.captureDir == "/tmp/frames"; }},
      {"ZELVO_CAPTURE_EVERY", "25", [](auto& c) { return c.captureEvery == 25; }},
      {"ZELVO_FPS", "1", [](auto& c) { return c.fps == 1; }},
      {"ZELVO_FPS", "1000", [](auto& c) { return c.fps == 1000; }},
  };
  for (const GoodCase& g : cases) {
    setenv(g.variable, g.value, 1);
    // A rejected value ends the process with code 2, so a regression here would stop the whole
    // test program instead of failing one expectation.
    EXPECT_TRUE(g.holds(pc::Config::fromEnvironment())) << g.variable << "=" << g.value;
    unsetenv(g.variable);
  }
}

TEST_F(ConfigTest, RejectedValuesEndWithOneLineNamingTheVariable) {
  // Several cases sit just outside an accepted range: 0 and 1001 for ZELVO_FPS, where 1 and 1000
  // pass above, or I1 beside the accepted I2.
  const std::pair<const char*, const char*> cases[] = {
      {"ZELVO_CLOCK", "fast"},          {"ZELVO_CLOCK", ""},
      {"ZELVO_DISPLAY", "sdl"},         {"ZELVO_AUDIO", "wav:"},
      {"ZELVO_AUDIO", "speaker"},       {"ZELVO_SOUND_CARD", "sb"},
      {"ZELVO_SOUND_CARD", "sb16:A230x"}, {"ZELVO_SOUND_CARD", "sb16:A300"},
      {"ZELVO_SOUND_CARD", "sb16:I1"},  {"ZELVO_SOUND_CARD", "sb16:D4"},
      {"ZELVO_SOUND_CARD", "sb16:H4"},  {"ZELVO_SOUND_CARD", "sb16:X1"},
      {"ZELVO_SOUND_CARD", "sb16:"},    {"ZELVO_SOUND_CARD", "sb16A220"},
      {"ZELVO_VIDEO_CARD", "vbe3"},     {"ZELVO_CAPTURE", ""},
      {"ZELVO_CAPTURE_EVERY", "0"},     {"ZELVO_CAPTURE_EVERY", "-3"},
      {"ZELVO_FPS", "0"},               {"ZELVO_FPS", "1001"},
      {"ZELVO_FPS", "60fps"},
  };
  for (auto [variable, value] : cases) {
    setenv(variable, value, 1);
    // The match may otherwise be partial, so the anchors and [^\n] make this one line the entire
    // error output. The quoted value itself is left open.
    std::string pattern = std::string("^zelvo: ") + variable + "=\"[^\n]*\" is not valid; it takes [^\n]+\n$";
    EXPECT_EXIT(pc::Config::fromEnvironment(), ::testing::ExitedWithCode(2), pattern) << variable << "=" << value;
    // Only the child process exits; the variable is still set in this one.
    unsetenv(variable);
  }
}

TEST_F(ConfigTest, TheMessageListsTheValues) {
  setenv("ZELVO_VIDEO_CARD", "vga", 1);
  // Unlike the loop above, this checks that the message quotes the offending value, and it fixes
  // the order of the list, so a new video card name has to be added here as well.
  EXPECT_EXIT(pc::Config::fromEnvironment(), ::testing::ExitedWithCode(2),
              "ZELVO_VIDEO_CARD=\"vga\" is not valid; it takes vbe2, vbe2-banked, vbe12, vbe12-4k, no320 or novbe");
}

}  // namespace
