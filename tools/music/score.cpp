// score.cpp: the composition. The song is written bar by bar from a table of sections whose moods
// follow the show: an intro under the title, a driving A-minor theme for the flashes and fireworks,
// stabs and dotted hits where the timeline cuts fast, a brighter section for the point cloud, a
// warm half-time one for the first scene, a grey one for the second, a calm water-and-ink interlude,
// an accelerating roll into the white screen, the theme once more, and an outro under the credits.
#include "tools/music/score.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/music/instruments.h"

namespace brask {
namespace {

// Rows in a bar. The parts below loop to a literal 16 and place hits at fixed rows, so this value
// cannot change without them.
constexpr int kBarRows = 16;

// The defaults spell A minor. Equality compares root, quality and seventh together, and pads()
// uses it to hold a chord over bars that repeat it.
struct Chord {
  int root = 9;        // pitch class, C = 0
  bool minor = true;
  int seventh = 0;     // 0, or 10 (minor seventh) or 11 (major seventh) semitones
  bool operator==(const Chord&) const = default;
};

// The position in the string is the semitone: C is at 0, E at 4, F right after it at 5, A at 9.
// The spaces stand for the black keys, so their spacing must stay as it is.
int pitchClass(char letter) {
  static const std::string_view letters = "C D EF G A B";
  size_t at = letters.find(letter);
  if (at == std::string_view::npos) throw std::runtime_error("bad note letter");
  return int(at);
}

// Splits a name into root, optional sharp and quality. "Am7" gives root 9, minor, seventh 10;
// "Fmaj7" gives root 5, major, seventh 11.
Chord chordNamed(const std::string& name) {
  Chord c;
  size_t i = 0;
  c.root = pitchClass(name[i++]);
  if (i < name.size() && name[i] == '#') { c.root = (c.root + 1) % 12; i++; }
  std::string rest = name.substr(i);
  // "maj" also begins with m, so it has to be excluded here or Fmaj7 would come out minor.
  c.minor = !rest.empty() && rest[0] == 'm' && rest.rfind("maj", 0) != 0;
  // Tested before the bare 7, which "maj7" contains as well.
  if (rest.find("maj7") != std::string::npos) c.seventh = 11;
  else if (rest.find('7') != std::string::npos) c.seventh = 10;
  return c;
}

// Splits at white space and drops the bar signs. A sign is dropped only when it stands alone, so
// the melody strings need a space on both sides of it, also where two literals join. Null gives an
// empty list.
std::vector<std::string> words(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  for (std::string w; in >> w;) if (w != "|") out.push_back(w);
  return out;
}

// pads() writes just the root and its octave, so the choice of instrument is what carries the
// chord's quality.
uint8_t padFor(const Chord& c) {
  if (c.seventh != 0) return c.minor ? kPadMinor7 : kPadMajor7;
  return c.minor ? kPadMinor : kPadMajor;
}

// MIDI note of a chord's root within [low, low + 11].
int rootIn(const Chord& c, int low) { return low + ((c.root - low % 12) % 12 + 12) % 12; }
int thirdOf(const Chord& c) { return c.minor ? 3 : 4; }

// The row counts from the start of the melody, not of the song; Score::melody adds the offset.
struct MelodyNote { int row; int length; int midi; };  // midi -1: a rest

// Parses "A4:3 C5:3 r:2 ..." (note, octave, length in rows).
std::vector<MelodyNote> melodyNotes(const char* text) {
  std::vector<MelodyNote> out;
  int row = 0;
  for (const std::string& w : words(text)) {
    size_t colon = w.find(':');
    int length = std::stoi(w.substr(colon + 1));
    int midi = -1;
    if (w[0] != 'r') {
      int pc = pitchClass(w[0]);
      size_t i = 1;
      if (w[i] == '#') { pc++; i++; }
      int octave = std::stoi(w.substr(i, colon - i));
      // Octave 4 starts at MIDI 60, hence the plus one: A4 is 9 + 5 * 12 = 69, and G#5 is 8 + 6 *
      // 12 = 80.
      midi = pc + (octave + 1) * 12;
    }
    out.push_back({row, length, midi});
    // Notes follow each other without gaps, so a wrong length shifts everything after it. The bar
    // signs are not checked; in the tables below the lengths between two signs must add up to 16.
    row += length;
  }
  return out;
}

// Each part function switches on the style. pads() and arp() have a default case, but drums(),
// bass() and beat() do not, so a new style stays silent there until it gets its own case.
enum class Style { Intro, Full, Fill, Stabs, Dotted, Break, Bright, Build, Warm, Grey, Flash, Calm, Run, Climax, Outro };

// Sections follow one another without gaps or overlaps: firstBar plus bars is the next firstBar,
// as in 4 + 8 = 12. Changing a length means moving every section after it.
struct Section {
  int firstBar;       // bars count from the first downbeat of the timeline; the intro is negative
  int bars;
  const char* chords; // one per bar, repeated over the section
  Style style;
  const char* melody; // lead line from the section's first bar, or null
  bool arp;
};

// ---- melodies -------------------------------------------------------------------------------------

const char* kThemeA =
    "A4:3 C5:3 E5:2 D5:2 C5:2 D5:2 E5:2 | F5:3 E5:3 C5:2 A4:6 C5:2 | G5:3 E5:3 C5:2 E5:2 G5:2 A5:4 |"
    " G5:3 F5:3 D5:2 B4:4 D5:2 E5:2";
// Eight bars, the first four equal to kThemeA. The section at bar 32 has five bars, so melody()
// stops there at row 80, one bar into the second half.
const char* kThemeA2 =
    "A4:3 C5:3 E5:2 D5:2 C5:2 D5:2 E5:2 | F5:3 E5:3 C5:2 A4:6 C5:2 | G5:3 E5:3 C5:2 E5:2 G5:2 A5:4 |"
    " G5:3 F5:3 D5:2 B4:4 D5:2 E5:2 |"
    " A5:3 G5:3 E5:2 D5:2 C5:2 D5:2 E5:2 | F5:3 A5:3 C6:2 A5:6 G5:2 | G5:3 E5:3 C5:2 E5:2 G5:2 C6:4 |"
    " B5:3 A5:3 G5:2 D5:4 B4:2 E5:2";
const char* kThemeB =
    "A5:6 G5:2 E5:4 D5:2 E5:2 | G5:6 E5:2 B4:8 | C5:3 F5:3 A5:2 G5:4 F5:4 | D5:3 G5:3 B5:2 A5:4 G5:4 |"
    " A5:6 G5:2 E5:4 D5:2 E5:2 | G5:6 B5:2 E5:8 | F5:3 E5:3 D5:2 C5:4 D5:4 | B4:4 E5:4 G#5:8";
const char* kThemeC =
    "E5:4 G5:4 C6:6 B5:2 | D6:4 B5:4 G5:8 | C6:4 A5:4 E5:6 G5:2 | A5:4 F5:4 C5:4 E5:4 |"
    " G5:2 E5:2 G5:2 C6:2 r:2 B5:2 C6:2 D6:2 | B5:6 G5:2 D5:8 | E5:2 A5:2 C6:2 E6:4 D6:2 C6:2 B5:2 |"
    " A5:8 G5:4 F5:4 |"
    " E5:4 G5:4 C6:6 B5:2 | D6:4 B5:4 G5:8 | C6:4 A5:4 E5:6 G5:2 | A5:12 r:4";
// Twelve bars under a section of thirteen: the lead is silent in the last bar, where drums() plays
// its roll.
const char* kThemeD =
    "C5:8 A4:4 C5:4 | D5:8 B4:4 D5:4 | E5:6 G5:2 B5:8 | A5:12 r:4 |"
    " A5:6 G5:2 F5:4 E5:4 | D5:6 E5:2 G5:8 | B5:6 A5:2 G5:4 E5:4 | A5:16 |"
    " C5:8 A4:4 C5:4 | D5:8 B4:4 D5:4 | E5:6 G5:2 B5:8 | A5:12 r:4";
const char* kThemeE =
    "E5:2 A5:2 r:2 A5:2 G5:2 A5:2 C6:4 | D6:2 A5:2 r:2 F5:2 E5:2 D5:2 F5:4 |"
    " G5:2 B5:2 r:2 D6:2 C6:2 B5:2 G5:4 | E5:2 G5:2 r:2 C6:2 B5:2 C6:2 E6:4 |"
    " F5:4 A5:4 C6:4 A5:4 | D5:4 F5:4 A5:4 D6:4 | B5:4 G#5:4 E5:4 B4:4 | E5:4 G#5:4 B5:8 |"
    " E5:2 A5:2 r:2 A5:2 G5:2 A5:2 C6:4 | D6:2 A5:2 r:2 F5:2 E5:2 D5:2 F5:4 |"
    " G5:2 B5:2 r:2 D6:2 C6:2 B5:2 G5:4 | E5:2 G5:2 r:2 C6:2 B5:2 C6:2 E6:4 | F5:4 A5:4 C6:8 | B5:16";
const char* kIntroBell =
    "A4:4 C5:4 E5:8 | A5:8 G5:8 | F5:4 E5:4 C5:8 | A4:16 | G4:4 C5:4 E5:8 | G5:8 E5:8 |"
    " D5:4 B4:4 G4:8 | D5:8 B4:8";
const char* kCalmBell =
    "E5:6 F5:2 A5:8 | G5:8 E5:8 | D5:6 E5:2 G5:8 | B5:8 r:8 | C5:6 D5:2 F5:8 | A5:8 G5:4 F5:4 |"
    " E5:12 G5:4 | A5:16 |"
    " A5:4 G5:4 E5:4 C5:4 | E5:16 | G5:4 E5:4 D5:4 B4:4 | D5:16 | F5:4 E5:4 D5:4 A4:4 | C5:16 |"
    " B4:4 C5:4 E5:4 G5:4 | A5:16 |"
    " C6:8 A5:8 | E5:16 | B5:8 G5:8 | D5:16 | A5:8 F5:8 | C5:16 | E5:8 G5:8 | A5:16 |"
    " E5:6 F5:2 A5:8 | G5:8 E5:8 | D5:6 E5:2 G5:8 | B5:8 r:8 | C5:6 D5:2 F5:8 | A5:8 G5:4 F5:4 |"
    " E5:12 G5:4 | A5:16";
const char* kBreakBell = "C5:4 F5:4 A5:8";
const char* kOutroBell =
    "A4:6 C5:6 E5:4 | F5:6 E5:6 C5:4 | G5:6 E5:6 C5:4 | D5:8 B4:8 | C5:6 E5:6 A5:4 | A5:8 F5:8 |"
    " E5:16 | A4:16";

// ---- the sections -------------------------------------------------------------------------------

const Section kSections[] = {
    {-10, 10, "Am Am F F C C G G F E", Style::Intro, kIntroBell, true},
    {0, 4, "Am F C G", Style::Full, kThemeA, false},
    {4, 8, "Am F C G", Style::Full, kThemeA2, true},
    {12, 1, "G", Style::Fill, nullptr, true},
    {13, 2, "F G", Style::Stabs, nullptr, false},
    {15, 8, "Am Em F G Am Em F E", Style::Full, kThemeB, true},
    {23, 1, "E", Style::Stabs, nullptr, false},
    {24, 4, "Am F C G", Style::Full, kThemeA, true},
    {28, 1, "Am", Style::Fill, nullptr, true},
    {29, 3, "F G Am", Style::Dotted, nullptr, true},
    {32, 5, "Am F C G Am", Style::Full, kThemeA2, true},
    {37, 1, "F", Style::Break, kBreakBell, false},
    {38, 12, "C G Am F", Style::Bright, kThemeC, true},
    {50, 1, "F", Style::Fill, nullptr, true},
    {51, 3, "E E E", Style::Build, nullptr, true},
    {54, 13, "F G Em Am", Style::Warm, kThemeD, false},
    {67, 14, "Am Dm G C F Dm E E Am Dm G C F E", Style::Grey, kThemeE, true},
    {81, 1, "Am", Style::Flash, nullptr, false},
    {82, 32, "Fmaj7 Fmaj7 Em7 Em7 Dm7 Dm7 Am7 Am7", Style::Calm, kCalmBell, true},
    {114, 7, "E", Style::Run, nullptr, true},
    {121, 4, "Am F C G", Style::Climax, kThemeA, true},
    {125, 9, "Am F C G Am F Am Am Am", Style::Outro, kOutroBell, true},
};

// ---- the score ----------------------------------------------------------------------------------

struct BeatNote { uint8_t instrument; int midi; int volume; };

// Collects the whole song in a grid of rows and channels. bar() writes most parts straight into
// the grid but leaves the fourth channel's notes in two maps, because they can only be settled
// once every section and cut is known. finishBeat() turns the maps into cells, echo() copies
// finished channels, and fadeOut() adds commands on top, so they run in that order after the last
// bar.
class Score {
 public:
  explicit Score(const CutPlan& plan) : plan(plan), rows(size_t(kSongRows)) {}

  // Held by reference, so the plan must outlive the score.
  const CutPlan& plan;
  std::vector<Row> rows;
  std::map<int, BeatNote> beats;      // the beat a section asks for on the fourth channel
  std::map<int, BeatNote> takeBeat;   // what sounds on a cut, by row

  // Bar 0 falls on row kIntroRows, and the negative bars of the intro come before it.
  static int barRow(int bar) { return kIntroRows + kBarRows * bar; }
  // The cut to the white screen after the accelerating run: the song's big hit.
  int white() const { return plan.takeRow[kRunLast + 1]; }

  // Gives null for a row outside the song, and note(), cut() and volume() then drop the write, so
  // a part may reach past either end. The channel is not checked.
  Cell* at(int channel, int row) {
    if (row < 0 || row >= kSongRows) return nullptr;
    return &rows[size_t(row)][size_t(channel)];
  }
  // The mix: each channel's volumes are scaled by its gain here, so the parts stay written in the
  // same units.
  static int mixed(int channel, int volume) {
    static const double gain[kChannels] = {1.1, 1.1, 1.1, 1.0, 1.0, 1.15, 1.3, 1.3, 1.25, 1.25, 1.25, 1.1};
    // 50 at a gain of 1.1 becomes 55; 60 at 1.3 would be 78 and is held at 64, the loudest volume
    // an S3M cell can have.
    return std::clamp(int(std::lround(volume * gain[channel])), 0, 64);
  }
  // Replaces note, instrument and volume but keeps the cell's command. When two parts write the
  // same cell, the later one wins.
  void note(int channel, int row, int midi, uint8_t instrument, int volume) {
    if (Cell* c = at(channel, row)) {
      c->note = noteByte(midi);
      c->instrument = instrument;
      c->volume = uint8_t(mixed(channel, volume));
    }
  }
  // Clears the whole cell first, so no instrument, volume or command is left beside the cut.
  void cut(int channel, int row) {
    if (Cell* c = at(channel, row)) { *c = Cell(); c->note = kNoteCut; }
  }
  // Sets the volume alone, so a note already sounding goes on at the new level instead of starting
  // again.
  void volume(int channel, int row, int volume) {
    if (Cell* c = at(channel, row)) c->volume = uint8_t(mixed(channel, volume));
  }
  void hit(int channel, int row, uint8_t instrument, int volume, int midi = 60) {
    note(channel, row, midi, instrument, volume);
  }

  // Lead line over `rows` rows: notes on the lead channel; looping instruments are cut at rests
  // and where the line ends.
  void melody(int row, int rows, const char* text, uint8_t instrument, int vol) {
    if (!text) return;
    int end = 0;
    for (const MelodyNote& n : melodyNotes(text)) {
      // The parameter hides the member of the same name: here it is the section's length, and
      // notes that start beyond it are dropped.
      if (n.row >= rows) break;
      if (n.midi < 0) cut(kLeadChannel, row + n.row);
      else note(kLeadChannel, row + n.row, n.midi, instrument, vol);
      // A last note longer than the section is shortened to the section's end.
      end = std::min(rows, n.row + n.length);
    }
    // If the line fills its section, this cut lands on the first row of the next one. Sections are
    // written in order, so a melody starting there replaces it. Bell lines get no such cut and
    // ring on.
    if (instrument == kLead) cut(kLeadChannel, row + end);
  }

  void bar(const Section& s, int index, const Chord& chord, const Chord& previous);
  void drums(Style style, int bar, int r0, int index, const Section& s);
  void bass(Style style, int r0, const Chord& c, int index);
  void pads(Style style, int r0, const Chord& c, const Chord& previous, int index);
  void arp(Style style, int r0, const Chord& c, int index, const Section& s);
  void beat(Style style, int r0, const Chord& c, int index);
  void stabs(int r0, int bar);

  void finishBeat();
  void echo();
  void fadeOut(int fromRow, int toRow);
};

// The rows of the cuts from r0 up to, but not including, r1. The first entry of takeRow is left
// out, as in finishBeat().
std::vector<int> takesIn(const CutPlan& plan, int r0, int r1) {
  std::vector<int> out;
  for (size_t k = 1; k < plan.takeRow.size(); k++)
    if (plan.takeRow[k] >= r0 && plan.takeRow[k] < r1) out.push_back(plan.takeRow[k]);
  return out;
}

// Writes hats, snare and effects; the kick goes through beat() because it shares its channel with
// the cuts. `bar` counts from the timeline's first downbeat, `index` from the start of the
// section.
void Score::drums(Style style, int bar, int r0, int index, const Section& s) {
  switch (style) {
    case Style::Intro:
      if (bar >= -4)
        for (int r = 0; r < 16; r++) hit(kHats, r0 + r, kClosedHat, (r % 2 ? 10 : 16) + 3 * (bar + 4));
      // The step shrinks from 2 to 1 at row 8, giving rows 0, 2, 4, 6 and then 8 to 15, while the
      // volume climbs from 20 to 50.
      if (bar == -1) {
        for (int r = 0; r < 16; r += (r < 8 ? 2 : 1)) hit(kSnareChannel, r0 + r, kSnare, 20 + 2 * r);
      }
      if (bar == -2) hit(kEffects, r0, kRiser, 44);
      break;
    case Style::Full:
    case Style::Climax:
    case Style::Grey:
      for (int r = 0; r < 16; r++) {
        if (r % 4 == 2) hit(kHats, r0 + r, kOpenHat, 24);
        else hit(kHats, r0 + r, kClosedHat, r % 2 ? 18 : 28);
      }
      hit(kSnareChannel, r0 + 4, style == Style::Grey ? kSnare : kClap, 44);
      hit(kSnareChannel, r0 + 12, style == Style::Grey ? kSnare : kClap, 44);
      if (index == 0) hit(kEffects, r0, kCrash, 40);
      if (style == Style::Grey && index % 4 == 3) hit(kSnareChannel, r0 + 15, kSnare, 28);
      break;
    case Style::Fill:
      for (int r = 0; r < 8; r++) hit(kHats, r0 + r, kClosedHat, r % 2 ? 16 : 26);
      for (int r : {0, 4, 8, 10, 12, 13, 14, 15}) hit(kSnareChannel, r0 + r, kSnare, 28 + 2 * r);
      // The toms fall by whole tones, from MIDI 59 at row 8 to 53 at row 14, after the hats have
      // stopped.
      for (int r : {8, 10, 12, 14}) hit(kEffects, r0 + r, kTom, 40, 67 - r);
      break;
    case Style::Stabs:
      for (int r = 0; r < 16; r += 2) hit(kHats, r0 + r, kClosedHat, 14);
      break;
    case Style::Dotted:
      for (int r = 0; r < 16; r++) hit(kHats, r0 + r, kClosedHat, r % 2 ? 16 : 26);
      break;
    case Style::Break:
      break;
    case Style::Bright:
      for (int r = 0; r < 16; r++) {
        if (r == 14) hit(kHats, r0 + r, kOpenHat, 26);
        else if (r != 15) hit(kHats, r0 + r, kClosedHat, r % 4 == 2 ? 28 : (r % 2 ? 14 : 20));
      }
      hit(kSnareChannel, r0 + 4, kSnare, 40);
      hit(kSnareChannel, r0 + 12, kClap, 44);
      if (index == 0) hit(kEffects, r0, kCrash, 40);
      break;
    case Style::Warm:
      for (int r = 0; r < 16; r += 2) hit(kHats, r0 + r, r == 14 ? kOpenHat : kClosedHat, r % 4 ? 18 : 24);
      hit(kSnareChannel, r0 + 8, kSnare, 44);
      if (index % 4 == 3) hit(kSnareChannel, r0 + 14, kSnare, 22);
      if (index == 0) hit(kEffects, r0, kCrash, 36);
      break;
    case Style::Build:
      for (int r = 0; r < 16; r++) hit(kHats, r0 + r, kClosedHat, 14 + 4 * index + (r % 2 ? 0 : 6));
      // The first bar has a hit on every second row, the second on every row. The step is 2 -
      // index, so the third bar must not come this way: a step of 0 would never end. It rolls for
      // half a bar, then crashes at row 8.
      if (index < 2) {
        for (int r = 0; r < 16; r += 2 - index) hit(kSnareChannel, r0 + r, kSnare, 22 + 8 * index + r);
      } else {
        for (int r = 0; r < 8; r++) hit(kSnareChannel, r0 + r, kSnare, 40 + 3 * r);
        hit(kEffects, r0 + 8, kCrash, 48);
      }
      if (index == 0) hit(kEffects, r0 + 4, kRiser, 40);
      break;
    case Style::Flash:
      hit(kEffects, r0 + 2, kCrash, 50);
      break;
    case Style::Calm:
      if (index >= 16 && index < 28)
        for (int r = 2; r < 16; r += 4) hit(kHats, r0 + r, kClosedHat, 12);
      if (index == 30) hit(kEffects, r0, kRiser, 28);
      break;
    case Style::Run:
      for (int r = 0; r < 16; r++) hit(kHats, r0 + r, kClosedHat, 8 + 3 * index + (r % 2 ? 0 : 6));
      // The riser starts two bars before the white screen. That cut need not fall on a bar line,
      // so the test picks the one bar that contains the starting row.
      if (white() - 32 >= r0 && white() - 32 < r0 + 16) hit(kEffects, white() - 32, kRiser, 48);
      break;
    case Style::Outro:
      if (index < 2)
        for (int r = 2; r < 16; r += 4) hit(kHats, r0 + r, kClosedHat, 14 - 4 * index);
      if (index == 0) hit(kEffects, r0, kCrash, 30);
      break;
  }
  // The last bar of the two scene sections rolls into the next one.
  if ((style == Style::Warm || style == Style::Grey) && index == s.bars - 1) {
    // Runs after the switch so that the roll, rising from 24 to 45, replaces the backbeat hits
    // already written in these rows.
    for (int r = 8; r < 16; r++) hit(kSnareChannel, r0 + r, kSnare, 24 + 3 * (r - 8));
    for (int r : {12, 14}) hit(kEffects, r0 + r, kTom, 40, 69 - r);
  }
}

void Score::bass(Style style, int r0, const Chord& c, int index) {
  int root = rootIn(c, 33);  // A1 to G#2
  // Each group of four rows is a cut, two roots and the octave above: for A minor a gap, then MIDI
  // 33, 33, 45. The gap falls where a four-to-the-bar kick sounds.
  auto rolling = [&](int vol, int rows) {
    for (int r = 0; r < rows; r++) {
      if (r % 4 == 0) cut(kBassLeft, r0 + r);
      else note(kBassLeft, r0 + r, r % 4 == 3 ? root + 12 : root, kBass, vol);
    }
  };
  switch (style) {
    case Style::Intro:
      if (index >= 4 && index < 8) note(kBassLeft, r0, root, kBass, 30 + 3 * (index - 4));
      if (index >= 8) rolling(34 + 4 * (index - 8), 16);
      break;
    case Style::Full:
    case Style::Grey:
    case Style::Dotted:
    case Style::Climax:
      rolling(46, 16);
      break;
    case Style::Fill:
      rolling(44, 8);
      cut(kBassLeft, r0 + 8);
      break;
    case Style::Stabs:
      for (int r : takesIn(plan, r0, r0 + 16)) {
        note(kBassLeft, r, root, kBass, 50);
        cut(kBassLeft, r + 2);
      }
      break;
    case Style::Break:
      note(kBassLeft, r0, root, kBass, 28);
      break;
    case Style::Bright:
      for (int r = 0; r < 16; r += 2) note(kBassLeft, r0 + r, r % 4 ? root + 12 : root, kBass, 42);
      break;
    case Style::Warm:
      note(kBassLeft, r0, root, kBass, 48);
      cut(kBassLeft, r0 + 5);
      note(kBassLeft, r0 + 6, root, kBass, 40);
      note(kBassLeft, r0 + 8, root + 7, kBass, 44);
      note(kBassLeft, r0 + 12, root + 12, kBass, 42);
      cut(kBassLeft, r0 + 15);
      break;
    case Style::Build:
      for (int r = 0; r < 16; r += 2) note(kBassLeft, r0 + r, r % 4 ? root + 12 : root, kBass, 36 + 5 * index);
      if (index == 2) cut(kBassLeft, r0 + 9);
      break;
    case Style::Flash:
      note(kBassLeft, r0 + 2, root, kBass, 44);
      break;
    case Style::Calm:
      note(kBassLeft, r0, root, kBass, index % 2 ? 26 : 34);
      break;
    case Style::Run:
      for (int r = 0; r < 16 && r0 + r < white(); r++)
        note(kBassLeft, r0 + r, r % 2 ? root + 12 : root, kBass, 26 + 3 * index);
      // Also true for bars of the section after the white screen. They write the same cell again
      // with the same chord and volume, so nothing changes.
      if (white() < r0 + 16) note(kBassLeft, white(), root, kBass, 56);
      break;
    case Style::Outro:
      if (index < 7) note(kBassLeft, r0, root, kBass, 34 - 2 * index);
      break;
  }
}

void Score::pads(Style style, int r0, const Chord& c, const Chord& previous, int index) {
  int root = rootIn(c, 52);  // E3 to D#4
  uint8_t pad = padFor(c);
  // A repeated chord is held instead of struck again: of "Fmaj7 Fmaj7 Em7" the second bar writes
  // nothing. The first bar of a section always counts as a change.
  bool change = index == 0 || !(c == previous);
  auto play = [&](int row, int low, int high) {
    note(kPadLow, row, root, pad, low);
    note(kPadHigh, row, root + 12, pad, high);
  };
  switch (style) {
    case Style::Intro:
      // The first chord swells in from the very start; the upper octave joins two bars later.
      if (change) play(r0 - (index == 0 ? 8 : 0), index == 0 ? 12 : 34, index >= 2 ? 10 + index : 0);
      if (index == 0)
        for (int r = -6; r < 16; r += 2) volume(kPadLow, r0 + r, 14 + r);
      break;
    case Style::Stabs:
      for (int r : takesIn(plan, r0, r0 + 16)) {
        play(r, 44, 28);
        cut(kPadLow, r + 2);
        cut(kPadHigh, r + 2);
      }
      break;
    case Style::Flash:
      play(r0 + 2, 38, 22);
      break;
    case Style::Calm:
      if (change) play(r0, 34, 18);
      break;
    case Style::Run:
      if (index % 2 == 0) play(r0, 18 + 4 * index, 8 + 3 * index);
      if (white() < r0 + 16) play(white(), 44, 28);
      break;
    case Style::Build:
      if (index == 0) play(r0, 30, 16);
      // One row after the crash that drums() puts at row 8, and together with the bass cut, so the
      // end of the build falls open.
      if (index == 2) { cut(kPadLow, r0 + 9); cut(kPadHigh, r0 + 9); }
      break;
    case Style::Outro:
      if (change) play(r0, 32, 16);
      break;
    case Style::Warm:
      if (change) play(r0, 34, 18);
      break;
    default:
      if (change) play(r0, 30, 16);
      break;
  }
}

void Score::arp(Style style, int r0, const Chord& c, int index, const Section& s) {
  if (!s.arp) return;
  int root = rootIn(c, 57);  // A3 to G#4
  int third = thirdOf(c);
  // Up and back down in eight notes. For A minor, from root 57: 57, 64, 69, 72, 76, 72, 69, 64.
  const int steps[8] = {0, 7, 12, 12 + third, 19, 12 + third, 12, 7};
  int vol = 24, every = 1, rows = 16;
  switch (style) {
    case Style::Intro: if (index < 4) return; vol = 12 + 2 * index; every = index < 8 ? 2 : 1; break;
    case Style::Bright: vol = 30; break;
    case Style::Calm: if (index < 8 || index >= 24) return; vol = 18; every = 2; break;
    case Style::Outro: if (index >= 6) return; vol = 18 - 2 * index; every = 2; break;
    case Style::Fill: rows = 8; break;
    // Stops at the white screen. In a bar after it the row count is zero or negative and the loop
    // below writes nothing.
    case Style::Run: if (index < 3) return; vol = 14 + 4 * (index - 3); rows = std::min(16, white() - r0); break;
    case Style::Build: vol = 20 + 4 * index; if (index == 2) rows = 8; break;
    default: break;
  }
  for (int r = 0; r < rows; r += every) {
    // Lifts the figure an octave every two bars: bars 3 and 4 add 0, bars 5 and 6 add 12.
    int lift = style == Style::Run ? 12 * ((index - 3) / 2) : 0;
    note(kArp, r0 + r, root + steps[(r / every) % 8] + lift, kPluck, vol);
  }
}

// The beat a section asks for on the fourth channel, before the cuts are laid over it.
void Score::beat(Style style, int r0, const Chord& c, int index) {
  BeatNote kick{kKick, 60, 64};
  int root = rootIn(c, 69);  // marimba pulse, A4 to G#5
  BeatNote takes = kick;
  switch (style) {
    case Style::Intro:
      if (index >= 6) for (int r = 0; r < 16; r += 4) beats[r0 + r] = {kKick, 60, 36 + 7 * (index - 6)};
      break;
    case Style::Full:
    case Style::Grey:
    case Style::Bright:
    case Style::Climax:
    case Style::Fill:
    case Style::Flash:
      for (int r = 0; r < 16; r += 4) beats[r0 + r] = kick;
      break;
    case Style::Build:
      for (int r = 0; r < 16; r += index == 1 ? 2 : 4) beats[r0 + r] = kick;
      // Leaves a hole before the next section. From the kick at row 8 to the next downbeat is
      // exactly 8 rows, which finishBeat() still accepts.
      if (index == 2) { beats.erase(r0 + 12); }
      break;
    case Style::Warm:
      for (int r : {0, 6, 10}) beats[r0 + r] = kick;
      break;
    case Style::Break:
    case Style::Calm:
    case Style::Outro: {
      const int tones[4] = {0, 7, thirdOf(c) + 12, 7};
      int vol = style == Style::Outro ? std::max(10, 30 - 3 * index) : 30;
      // One octave below `root`: for A minor the pulse is 57, 64, 72, 64, while a cut in the same
      // bar sounds the higher 69.
      for (int r = 0; r < 16; r += 4) beats[r0 + r] = {kMarimba, root + tones[r / 4] - 12, r == 0 ? vol + 6 : vol};
      takes = {kMarimba, root, 40};
      break;
    }
    case Style::Stabs:
    case Style::Dotted:
      break;
    case Style::Run:
      // A kick pulse under the first bars of the accelerating snare roll.
      if (index < 3) for (int r = 0; r < 16; r += 4) beats[r0 + r] = {kKick, 60, 44};
      takes = {kSnare, 60, 40 + 3 * index};
      break;
  }
  // Filled for all 16 rows, since finishBeat() looks up both cuts and added beats here by their
  // exact row.
  for (int r = 0; r < 16; r++) takeBeat[r0 + r] = takes;
}

void Score::stabs(int r0, int bar) {
  std::vector<int> hits = takesIn(plan, r0, r0 + 16);
  for (size_t i = 0; i < hits.size(); i++) {
    hit(kSnareChannel, hits[i], kClap, 50);
    if (i == 0 && bar == 13) hit(kEffects, hits[i], kCrash, 44);
  }
}

void Score::bar(const Section& s, int index, const Chord& chord, const Chord& previous) {
  int b = s.firstBar + index;
  int r0 = barRow(b);
  drums(s.style, b, r0, index, s);
  bass(s.style, r0, chord, index);
  pads(s.style, r0, chord, previous, index);
  arp(s.style, r0, chord, index, s);
  beat(s.style, r0, chord, index);
  if (s.style == Style::Stabs) stabs(r0, b);
  if (s.style == Style::Dotted)
    for (int r : takesIn(plan, r0, r0 + 16)) hit(kSnareChannel, r, kClap, 46);
}

// The fourth channel: the section's beat, cleared where a cut must not be disturbed, the cuts
// themselves, and a beat wherever the timeline would otherwise go a second without one.
void Score::finishBeat() {
  int first = int(std::floor(kTimelineStart / kRowSeconds));
  std::map<int, BeatNote> notes;
  for (auto [row, n] : beats)
    if (row >= 0 && row < kSongRows && !plan.quiet[size_t(row)]) notes[row] = n;
  // Comes after the quiet filter, so a cut replaces a section beat on its row and sounds even
  // where the plan asks for quiet.
  for (size_t k = 1; k < plan.takeRow.size(); k++) {
    int row = plan.takeRow[k];
    notes[row] = takeBeat.count(row) ? takeBeat[row] : BeatNote{kKick, 60, 64};
  }
  // Where two notes lie more than 8 rows (0.96 s) apart, one more goes in near the middle, on an
  // eighth note where the cut rules allow.
  const int maxGap = 8;
  // Each pass adds at most one note and then scans again from the start, so both halves of a split
  // gap are measured anew. It ends when a pass finds no gap too long.
  for (bool added = true; added;) {
    added = false;
    int last = -1;
    for (auto [row, n] : notes) {
      if (row > plan.endRow) break;
      if (last >= first - maxGap && row - last > maxGap) {
        // Rounded down to an even row, which is an eighth note: between 100 and 113 the middle is
        // 106. The search then moves outward one row at a time, trying the earlier side first.
        int middle = (last + row) / 2 & ~1;
        for (int d = 0; d < row - last; d++) {
          for (int at : {middle - d, middle + d}) {
            if (at <= last || at >= row || plan.quiet[size_t(at)] || added) continue;
            notes[at] = takeBeat.count(at) ? takeBeat[at] : BeatNote{kKick, 60, 64};
            added = true;
          }
        }
        // Fails the whole composition rather than leave a gap that breaks the rule.
        if (!added) throw std::runtime_error("no room for a beat between two cuts");
        break;
      }
      last = row;
    }
  }
  for (auto [row, n] : notes) {
    note(kBeat, row, n.midi, n.instrument, n.volume);
    note(kBeatDouble, row, n.midi, n.instrument, n.volume);
  }
}

// The bass, sounding on both sides, and the lead's echo three rows later on the other side.
void Score::echo() {
  for (int r = kSongRows - 1; r >= 0; r--) {
    Row& row = rows[size_t(r)];
    // Copies the whole cell, cuts and empty cells included, so both sides start and stop together.
    row[kBassRight] = row[kBassLeft];
    if (r >= 3) {
      Cell c = rows[size_t(r - 3)][kLeadChannel];
      // The volume has already been through mixed(), and the echo gets two fifths of it without a
      // second gain: 40 becomes 16. Cuts carry no volume and are copied as they are, so the echo
      // stops three rows after the lead.
      if (c.volume != kNoVolume) c.volume = uint8_t(c.volume * 2 / 5);
      if (!c.empty()) row[kEcho] = c;
    }
  }
}

void Score::fadeOut(int fromRow, int toRow) {
  for (int r = fromRow; r <= toRow; r += 2) {
    Cell* c = at(kEffects, r);
    c->command = 22;  // V: global volume
    // Falls in a straight line from 64 at fromRow, through 32 halfway, towards 0 at toRow, which
    // must be the later row. Only command and info are set, so a note in the cell survives.
    c->info = uint8_t(std::lround(64.0 * (toRow - r) / (toRow - fromRow)));
  }
}

}  // namespace

Song composeBrask() {
  CutPlan plan = planCuts(kSongRows);
  Score score(plan);
  Chord previous;
  for (const Section& s : kSections) {
    auto chords = words(s.chords);
    for (int i = 0; i < s.bars; i++) {
      // The chord list wraps around: the 13 bars of "F G Em Am" end on F again.
      Chord c = chordNamed(chords[size_t(i) % chords.size()]);
      score.bar(s, i, c, previous);
      previous = c;
    }
    int r0 = Score::barRow(s.firstBar);
    bool bell = s.style == Style::Intro || s.style == Style::Calm || s.style == Style::Break ||
                s.style == Style::Outro;
    int vol = bell ? 46 : (s.style == Style::Warm ? 38 : 36);
    score.melody(r0, s.bars * kBarRows, s.melody, bell ? kBell : kLead, vol);
  }
  // The big hit that the white screen opens with, after the accelerating roll.
  score.hit(kEffects, score.white(), kCrash, 60);
  // Needs the beats of all sections, because a gap can run across a section border.
  score.finishBeat();
  score.echo();
  score.fadeOut(Score::barRow(131), kSongRows - 8);

  Song song;
  song.title = "brask";
  song.instruments = makeInstruments();
  song.rows = std::move(score.rows);
  return song;
}

}  // namespace brask
