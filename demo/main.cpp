// main.cpp: the show's entry point: start-up, the 85-entry timeline, the end sequence.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bsp/bsp.h"
#include "demo/dos-vid.h"
#include "demo/general.h"
#include "demo/pixel.h"
#include "demo/timeline.h"
#include "effects/figure.h"
#include "effects/firework.h"
#include "effects/splodge.h"
#include "effects/water.h"
#include "music/mods3m.h"
#include "platform/pc.h"
#include "sound/sound.h"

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
  if (end - pos < long(sizeof(h))) error("zelvo.dat: the water state is cut short");
  std::fseek(f, pos, SEEK_SET);
}

int main() {
  pc_start();

  // Floating point: every exception masked; SIGFPE ignored.
  fpu_mask_all_exceptions();
  std::signal(SIGFPE, SIG_IGN);
  oldSig = nullptr;

  music = new MOD;
  music->InitLoad("modfile", "quon", 1, "brask.s3m");

  if (InitSound() != 0) {
    std::printf("Sound couldn't initialize. Oh well.\n");
    std::fflush(stdout);
  } else {
    closeSound = 1;
    MainSpeaker->AddSource(music);
  }

  // Control-C ends the show through the exit path, run in the show's own flow at its next clock read
  // or frame rather than inside the signal, where closing what is open could deadlock.
  oldSig = pc_signal(SIGINT, shutdown);

  vidOpen();
  closeVid = 1;

  double startT = seconds();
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
    Timeline line;
    for (;;) {
      double t = seconds() - startT;
      int drum = takeDrum();
      line.step(t, drum);
      if (line.ended) break;
      int modeChanged = line.modeChanged;

      switch (line.mode) {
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
          if (done0 && done1 && done2) line.mode = kNoMode;
          break;
        }
        case 6:
          if (modeChanged) fillWhite();
          break;
        case 7: drawFlash(drumBright, modeChanged || drum); break;
        default: break;
      }
      vidShow();
    }

    // The end: credits for 15 seconds, then everything is given back.
    std::memcpy(buffer, creditsData, sizeof(buffer));
    vidShow();
    startT = seconds();
    waitUntil(startT + 15.0);
    closeShow();
    for (int k = 2; k >= 0; k--) delete[] fig[k].picture;
  }
  return 0;
}
