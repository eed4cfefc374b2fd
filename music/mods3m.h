// mods3m.h: the module player. `MOD` loads a MOD or S3M module into one format-neutral model (samples,
// pattern cells, order list) and renders it as 16-bit stereo blocks for the sound graph, with its own row
// and tick engine, tracker effects and a table-driven resampling mixer.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/sound.h"

// Effects of a pattern cell. Values 1 to 18 carry the numbers of the S3M command letters A to R; any
// number without an enumerator has no effect.
enum EffectEnum : int {
  None = 0,
  Set_Speed = 1,
  Pattern_Jump = 2,
  Pattern_Break = 3,
  Volume_Slide = 4,
  Porta_Down = 5,
  Porta_Up = 6,
  Porta_Note = 7,
  Vibrato = 8,
  Tremor = 9,
  Arpeggio = 10,
  Vibrato_Volume_Slide = 11,
  Porta_Volume_Slide = 12,
  Sample_Offset = 15,
  Retrig = 17,
  Tremolo = 18,
  Glissando = 19,
  Finetune = 20,
  Vibrato_Waveform = 21,
  Tremolo_Waveform = 22,
  Pattern_Loop = 23,
  Note_Cut = 24,
  Note_Delay = 25,
  Pattern_Delay = 26,
  Set_Tempo = 27,
  Global_Volume = 28,
};

// One instrument sample: signed 8-bit PCM played at C4Speed for PeriodTable index 48.
struct Sample {
  char Name[28] = {};
  int Length = 0;         // bytes to play; for a looping sample the loop end
  int C4Speed = 0;
  unsigned char Volume = 0;  // default volume 0 to 64
  int RepeatPoint = 0;    // loop start
  int RepeatLength = 0;   // above 0 when the sample loops
  int No = 0;
  char* Data = nullptr;   // Length bytes, or NULL for an empty sample

  Sample() = default;
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  ~Sample() { delete[] Data; }
};

// One pattern cell.
struct Note {
  Sample* Instrument;  // NULL for none
  short Pitch;         // PeriodTable index; -1 no note, -2 note off
  EffectEnum EffectType;
  int EffectData;
  unsigned char Volume;  // 0 to 64, 255 for none
};

// The playback state of one channel. Every member starts at 0; the readers set No and Pan.
struct Channel {
  char No = 0;
  signed char Volume = 0;
  Sample* Instrument = nullptr;
  int LeftPos = 0, RightPos = 0;
  int LeftFixedPos = 0, RightFixedPos = 0;
  EffectEnum EffectType = None;
  int EffectData = 0;
  int NotePlaying = 0;
  // Note events since the main loop last cleared it; the main loop reads and clears it while the sound
  // interrupt increments it, so it is a lock-free atomic.
  std::atomic<int> NoteFlag{0};
  int NoteDelay = 0;
  int OldVolume = 0, NewVolume = 0;
  Sample* OldInstrument = nullptr;
  Sample* NewInstrument = nullptr;
  int OldLeftFixedPos = 0, OldRightFixedPos = 0;
  int OldAmigaFreq = 0, NewAmigaFreq = 0;
  int OldNotePlaying = 0;
  int LastStartPos = 0;
  int VolumeSlide = 0, VolumeSlideLevel = 0;
  int Portamento = 0, PortaSpeed = 0, PortaEnd = 0;
  int Arpeggio = 0, ArpeggioPos = 0, ArpeggioBase = 0, ArpeggioOffset1 = 0, ArpeggioOffset2 = 0;
  int Retrigger = 0, RetrigCounter = 0;
  int LoopPoint = 0, LoopBack = 0, LoopTimes = 0;
  int Vibrato = 0, VibratoDepth = 0, VibratoSpeed = 0, VibratoPos = 0, VibratoWaveForm = 0;
  int VibratoRetrig = 0, VibratoBase = 0;
  int Tremolo = 0, TremoloDepth = 0, TremoloSpeed = 0, TremoloPos = 0, TremoloWaveForm = 0;
  int TremoloRetrig = 0, TremoloBase = 0;
  int Glissando = 0, GlissandoFreq = 0;
  int RetrigVolSlide = 0;
  int TremorOn = 0, Tremor = 0, TremorOnCount = 0, TremorOffCount = 0, TremorVolume = 0;
  Sample* LastInstrument = nullptr;
  int Pan = 0;
  int Interval = 0;  // sample step per output frame, 22.10 fixed point
  int AmigaFreq = 0;  // current period
  int C4Speed = 0;

  // Mixes this channel into one run of the block accumulator and applies the per-tick effects at the
  // tick boundaries inside it.
  void GetData(short* Buffer, int Index, int FillRunSize, int RowByte, int BytesATick, int GlobalVolume);

  // The per-tick effects at a tick boundary (ticks 1 and up), ending with the new step.
  void TickStep();
  // The row-start set-up of the channel's effect; cell is the cell the row start read.
  void RowStartEffect(const Note& cell, int MODSpeed, int BytesATick);

  // Effect arithmetic shared by the row start and the ticks.
  void PortamentoStep();
  void UpdateInterval();
  int VibratoPeriod() const;
  int TremoloVolume() const;
  void ContinueOrStartVibrato();
  void SetUpVolumeSlide(int ED);
  void SetUpPortamento(int ED, bool down);
  void SetUpNoteDelay(int ED, int MODSpeed, int BytesATick);
};
static_assert(std::atomic<int>::is_always_lock_free, "NoteFlag must be lock-free");

class MOD : public SoundSource {
 public:
  MOD() = default;
  // Releases samples, patterns and channels as well as what SoundData owns.
  ~MOD() override { Release(); }

  void Init(const char* _Name, const char* _Server, char _Stereo) override;
  void Done() override;
  void EvalData() override;
  virtual void InitLoad(const char* _Name, const char* _Server, char _Stereo, const char* FileName);

  char Load(const char* FileName);
  char LoadMOD(const char* FileName);
  char LoadS3M(const char* FileName);
  char Play();

  char SongName[28];
  char NoSignature;
  char Signature[5];
  short NoChannels = 0;
  short NoSamples = 0;
  Sample* Samples = nullptr;
  short NoSequences = 0;
  unsigned char SequenceTable[256];
  short NoPatterns = 0;
  Note* Patterns = nullptr;
  int BytesATick;
  int MODStopping;
  int InitialSpeed;
  int InitialTempo;
  short SequencePos;
  short RowPos;
  short PatternPos;
  Channel* Channels = nullptr;
  int MODSpeed;
  int MODBPM;
  int BytesARow;
  int RowByte;
  short TotalBuffer[2049];
  short PostTable[2048];
  int GlobalVolume;
  int PatternDelay;
  char Playing = 0;

  // Releases samples, patterns and channels and leaves the module empty.
  void Release();
  // Fills PostTable for NoChannels at the current OutputBits.
  void BuildPostTable();

 private:
  void RowStart();
  void EndPreviousRowEffects(Channel& ch, EffectEnum next);
  void StartCell(Channel& ch, const Note& cell);
  void MoveSongPosition(bool SetOrder, int NewOrder, bool Patternbreak, int NewRow);
  void SkipUnplayableOrders();
  void EndOfSong();
  void ComputeTiming();
};

// Constant tables and table helpers of the player.
extern const short PeriodTable[132];
extern const int MODSineWave[64];
extern signed char VolumeTable[65][256];
void InitVolTable();
int FINETUNE_TO_C4SPEED(int FineTune);
int PERIOD_TO_NOTE(int Period);
// Vibrato and tremolo waveforms: 0 sine, 1 ramp, 2 square, 3 (pos x pos) % 255, for pos 0 to 63.
int Waveform(int form, int pos);
// The volume after a retrigger volume code (1 to 15) has acted on it, before limiting to 0 to 64.
int RetriggerVolume(int code, int volume);
// The on and off ticks of a tremor cycle from a channel's Tremor value.
int TremorOnTicks(int tremor);
int TremorOffTicks(int tremor);

// Called by the MOD reader for a cell naming a sample beyond the table; ends the program through Quit.
// A harness that must survive such files (the fuzzer) points it at a function that returns, and the
// reader then refuses the file.
extern void (*MODInvalidFile)();

// Limits the readers place on what they take from a file.
constexpr int MaxSampleLength = 1 << 20;  // keeps 22.10 fixed-point positions inside 32 bits
constexpr int MaxInstruments = 99;
constexpr int MaxPatterns = 256;
constexpr int MaxOrders = 256;
constexpr int MaxModSongLength = 128;
constexpr int MaxSpeed = 4096;  // ticks per row, so that a row's length in values fits in 32 bits
