// server.cpp: the shared sound globals, sound start-up and shut-down, and the per-tick fill that the
// Sound Blaster interrupt calls.
#include <cmath>
#include <cstring>

#include "platform/pc.h"
#include "sb/sb.h"
#include "sound/sound.h"

volatile std::sig_atomic_t SoundBufInUse = 0;
int OutputFrequency = 44100;
int OutputBits = 16;
char OutputStereo = 1;
int SoundInitialised = 0;
volatile std::sig_atomic_t TickNo = 0;
int DefaultNoBuffers = 128;
int GlobalVolume = 255;
uint32_t SoundBuffer[2] = {0, 0};
Speaker* MainSpeaker = nullptr;
int SinTable[1024];
int Pi = 0;
const char* LocalServer = "quon";

int InitSound() {
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 1024; k++) SinTable[k] = int(std::sin(k * pi / 512) * 1024);
  Pi = 3216;

  MainSpeaker = new Speaker;
  MainSpeaker->Init(LocalServer, "speaker", 1);

  TickNo = 0;
  SoundBufInUse = 0;
  int result = InitSB();
  SoundInitialised = result == 0 ? 1 : 0;
  return result;
}

// The 8-bit output path plays unsigned 8-bit stereo: each 16-bit sample keeps its high byte with the
// sign bit flipped, so a tick's 4096-byte block becomes the 2048 bytes of one half.
static void ConvertTo8Bit(const short* block, uint8_t* out, int values) {
  for (int i = 0; i < values; i++) out[i] = uint8_t((uint16_t(block[i]) >> 8) ^ 0x80);
}

void FillSoundBuffer() {
  MainSpeaker->EvalData(TickNo);
  if (!MainSpeaker->Stereo) return;
  const short* block = MainSpeaker->Buffers->Data;
  uint32_t half = SoundBuffer[SoundBufInUse ? 1 : 0];
  if (OutputBits == 8) {
    uint8_t converted[2048];
    ConvertTo8Bit(block, converted, 2048);
    dos_mem_put(converted, sizeof converted, half);
  } else {
    dos_mem_put(block, 4096, half);
  }
}

void DoneSound() {
  SoundInitialised = 0;
  DoneSB();
  delete MainSpeaker;
  MainSpeaker = nullptr;
}
