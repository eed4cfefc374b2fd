// main.cpp: the show's entry point: start-up, the 85-entry timeline, the end sequence.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bsp/bsp.h"
#include "demo/dos-vid.h"
#include "demo/general.h"
#include "demo/pixel.h"
#include "effects/figure.h"
#include "effects/firework.h"
#include "effects/splodge.h"
#include "effects/water.h"
#include "music/mods3m.h"
#include "platform/pc.h"
#include "sound/sound.h"

struct ScheduleEntry {
  int32_t mode;
  double time;
};

// The timeline: which effect runs, and for how long at least (seconds). Mode -1 ends it.
static const ScheduleEntry Schedule[] = {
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
static_assert(sizeof(Schedule) / sizeof(Schedule[0]) == 85);

constexpr int kNoMode = -2;  // before the first entry, and once the figures have finished

static void fillWhite() { std::memset(buffer, 0xFF, sizeof(buffer)); }

static void waitUntil(double when) {
  while (seconds() < when) {
  }
}

// The note counter of the music's fourth channel since the previous frame; read, then cleared.
static int takeDrum() {
  if (music == nullptr || music->Channels == nullptr || music->NoChannels < 4) return 0;
  int drum = music->Channels[3].NoteFlag.load();
  music->Channels[3].NoteFlag.store(0);
  return drum;
}

// Fails the start-up with a message naming the scene file when its water state is cut short.
static void checkWaterState(FILE* f) {
  long pos = std::ftell(f);
  if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0) error("zelvo.dat: cannot be read");
  long end = std::ftell(f);
  if (end - pos < long(2 * 64000 * sizeof(int16_t))) error("zelvo.dat: the water state is cut short");
  std::fseek(f, pos, SEEK_SET);
}

int main() {
  pc_start();

  // Floating point: every exception masked; SIGFPE ignored.
  fpu_mask_all_exceptions();
  std::signal(SIGFPE, SIG_IGN);
  oldSig = nullptr;

  music = new MOD;
  music->InitLoad((char*)"modfile", (char*)"quon", 1, (char*)"brask.s3m");

  if (InitSound() != 0) {
    std::printf("Sound couldn't initialize. Oh well.\n");
    std::fflush(stdout);
  } else {
    closeSound = 1;
    MainSpeaker->AddSource(music);
  }

  oldSig = std::signal(SIGINT, shutdown);

  vidOpen();
  closeVid = 1;

  double startT = seconds();
  double nextChange = 0;
  double drumBright = 0;
  music->Play();

  fillWhite();
  vidShow();
  waitUntil(startT + 0.05);
  std::memcpy(buffer, titleData, sizeof(buffer));
  vidShow();
  fillWhite();

  FILE* f = std::fopen("zelvo.dat", "rb");
  if (f == nullptr) error("zelvo.dat: cannot be opened");
  setupIntegrator();
  {
    Splodge splodge;
    Fireworks fire;
    BspEffect bsp0(0, f);
    BspEffect bsp1(1, f);
    Figure fig[3];
    for (Figure& g : fig) g.picture = nullptr;
    Water water;
    checkWaterState(f);
    water.load(f);
    std::fclose(f);

    waitUntil(startT + 20.05);
    vidShow();
    waitUntil(startT + 20.1);
    startT = seconds();

    // The timeline: one frame per pass.
    int i = 0;
    int mode = kNoMode;
    for (;;) {
      double t = seconds() - startT;
      int drum = takeDrum();
      int modeChanged = 0;
      if ((drum != 0 && t >= nextChange) || t >= nextChange + 1.0) {
        mode = Schedule[i].mode;
        if (mode == -1) break;
        nextChange = t + Schedule[i].time;
        i++;
        modeChanged = 1;
      }

      switch (mode) {
        case 0: splodge.exec(t, modeChanged); break;
        case 1: water.exec(modeChanged); break;
        case 2: fire.exec(t, modeChanged, drum); break;
        case 3: bsp0.exec(t, modeChanged); break;
        case 4: bsp1.exec(t, modeChanged); break;
        case 5: {
          if (modeChanged) {
            fig[0].reset(t + 0.4, 2);
            fig[1].reset(t + 0.2, 1);
            fig[2].reset(t, 0);
          }
          fillWhite();
          int done0 = fig[0].exec(t);
          int done1 = fig[1].exec(t);
          int done2 = fig[2].exec(t);
          if (done0 && done1 && done2) mode = kNoMode;
          break;
        }
        case 6:
          if (modeChanged) fillWhite();
          break;
        case 7: {
          if (modeChanged || drum) drumBright = 1.0;
          int level = int(drumBright * 32.0);
          if (level > 31) level = 31;
          pixel grey = pixel(level * 2113);
          for (pixel& p : buffer) p = grey;
          drumBright *= 0.95;
          break;
        }
        default: break;
      }
      vidShow();
    }

    // The end: credits for 15 seconds, then everything is given back.
    std::memcpy(buffer, creditsData, sizeof(buffer));
    vidShow();
    startT = seconds();
    waitUntil(startT + 15.0);
    vidClose();
    closeVid = 0;
    if (closeSound) {
      DoneSound();
      closeSound = 0;
    }
    delete music;
    music = nullptr;
    for (int k = 2; k >= 0; k--) delete[] fig[k].picture;
  }
  return 0;
}
