// config.cpp: reading the machine's configuration from the ZELVO_* environment variables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace pc {
namespace {

// Never returns: the process ends with status 2. Callers rely on that, since the code after a
// failed check goes on as if the value were good.
[[noreturn]] void badValue(const char* variable, const char* value, const char* accepted) {
  std::fprintf(stderr, "zelvo: %s=\"%s\" is not valid; it takes %s\n", variable, value, accepted);
  std::exit(2);
}

// A whole string as an unsigned number in the given base, or -1 when it is not one (or exceeds limit).
long parseNumber(std::string_view text, int base, long limit) {
  // The length is capped before any arithmetic, so a decimal value cannot pass 99999999 whatever
  // the limit. Leading zeros count too: "000000007" has nine characters and is refused.
  if (text.empty() || text.size() > 8) return -1;
  long value = 0;
  for (char c : text) {
    int digit;
    // Signs, spaces and a 0x prefix match no branch and make the whole string invalid.
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    if (digit >= base) return -1;
    value = value * base + digit;
  }
  // The result -1 lies below the minimum of every caller here, so one lower-bound test there
  // catches malformed, too large and too small numbers alike.
  return value <= limit ? value : -1;
}

constexpr const char* kSoundCardValues =
    "sb16, sb16 followed by any of :A<hex base 200-2F0>, :I<irq 2-15>, :D<dma 0-3>, :H<dma 5-7> "
    "(for instance sb16:A240:I7:D3:H5), or none";

// Starts from the defaults of SoundCardConfig and overwrites only what the string names, so a
// plain "sb16" keeps them all. Fields may come in any order, and when one is repeated the last
// wins. Letters must be capitals.
SoundCardConfig parseSoundCard(const char* value) {
  SoundCardConfig card;
  std::string_view text(value);
  if (text == "none") {
    card.present = false;
    return card;
  }
  if (text.substr(0, 4) != "sb16") badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
  text.remove_prefix(4);
  while (!text.empty()) {
    if (text[0] != ':' || text.size() < 3) badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
    // The search starts at 1 to skip the field's own colon. With ":A240:I7" end is 5, the field is
    // "A240" and ":I7" is left for the next round; the last field takes the rest.
    size_t end = text.find(':', 1);
    std::string_view field = text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    std::string_view digits = field.substr(1);
    long number;
    switch (field[0]) {
      case 'A':
        // The upper bound is enforced by parseNumber, the lower one and the step below: 245 parses
        // as 0x245, leaves a remainder of 5 and is refused.
        number = parseNumber(digits, 16, 0x2F0);
        // The show reads one digit of the base from BLASTER, so only 0x200-0x2F0 in steps of 0x10 work.
        if (number < 0x200 || number % 0x10 != 0) badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
        card.base = uint16_t(number);
        break;
      case 'I':
        number = parseNumber(digits, 10, 15);
        if (number < 2) badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
        card.irq = int(number);
        break;
      case 'D':
        // Channel 0 is valid, so only the -1 of a failed parse is rejected here.
        number = parseNumber(digits, 10, 3);
        if (number < 0) badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
        card.dma8 = int(number);
        break;
      case 'H':
        number = parseNumber(digits, 10, 7);
        if (number < 5) badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
        card.dma16 = int(number);
        break;
      default:
        badValue("ZELVO_SOUND_CARD", value, kSoundCardValues);
    }
  }
  return card;
}

}  // namespace

// A variable that is not set leaves the default of Config in place. One that is set but empty is
// refused, whichever it is. Checking stops at the first bad value, because badValue ends the
// program.
Config Config::fromEnvironment() {
  Config config;
  if (const char* v = std::getenv("ZELVO_CLOCK")) {
    if (!std::strcmp(v, "real")) config.clock = ClockMode::Real;
    else if (!std::strcmp(v, "virtual")) config.clock = ClockMode::Virtual;
    else badValue("ZELVO_CLOCK", v, "real or virtual");
  }
  if (const char* v = std::getenv("ZELVO_DISPLAY")) {
    if (!std::strcmp(v, "window")) config.display = DisplayMode::Window;
    else if (!std::strcmp(v, "none")) config.display = DisplayMode::None;
    else badValue("ZELVO_DISPLAY", v, "window or none");
  }
  if (const char* v = std::getenv("ZELVO_AUDIO")) {
    if (!std::strcmp(v, "device")) config.audio = AudioMode::Device;
    else if (!std::strcmp(v, "none")) config.audio = AudioMode::None;
    else if (!std::strncmp(v, "wav:", 4) && v[4]) {
      config.audio = AudioMode::Wav;
      // Everything after the prefix is the path, further colons included; the test of v[4] has
      // made sure it is not empty.
      config.wavPath = v + 4;
    } else {
      badValue("ZELVO_AUDIO", v, "device, none or wav:PATH");
    }
  }
  if (const char* v = std::getenv("ZELVO_SOUND_CARD")) config.soundCard = parseSoundCard(v);
  if (const char* v = std::getenv("ZELVO_VIDEO_CARD")) {
    static constexpr const char* kProfiles[] = {"vbe2", "vbe2-banked", "vbe12", "vbe12-4k", "no320", "novbe"};
    bool known = false;
    // Whole names are compared, so "vbe2" and "vbe2-banked" stay distinct.
    for (const char* profile : kProfiles) known = known || !std::strcmp(v, profile);
    if (!known) badValue("ZELVO_VIDEO_CARD", v, "vbe2, vbe2-banked, vbe12, vbe12-4k, no320 or novbe");
    config.videoCard = v;
  }
  if (const char* v = std::getenv("ZELVO_CAPTURE")) {
    if (!*v) badValue("ZELVO_CAPTURE", v, "a directory name");
    config.captureDir = v;
  }
  if (const char* v = std::getenv("ZELVO_CAPTURE_EVERY")) {
    // The limit keeps the number well within an int for the cast below.
    long n = parseNumber(v, 10, 1000000);
    if (n < 1) badValue("ZELVO_CAPTURE_EVERY", v, "a whole number of at least 1");
    config.captureEvery = int(n);
  }
  if (const char* v = std::getenv("ZELVO_FPS")) {
    long n = parseNumber(v, 10, 1000);
    if (n < 1) badValue("ZELVO_FPS", v, "a whole number from 1 to 1000");
    config.fps = int(n);
  }
  return config;
}

}  // namespace pc
