// mixer.cpp: the channel mixer. It steps through a channel's 8-bit sample in 22.10 fixed point, scales
// each value by the channel volume through VolumeTable, adds it into one half of every stereo pair of the
// block accumulator, and applies the per-tick effects at each tick boundary inside the run it mixes.
// Runs inside the sound interrupt: no allocation, no locks, no stdio.
#include <cstdint>

#include "music/mods3m.h"

namespace {

int Clamp64(int v) { return v < 0 ? 0 : v > 64 ? 64 : v; }

// Byte position to 22.10 fixed point. Positions that matter for reading lie below MaxSampleLength, where
// this is exact; far-off waits and positions past the end only need a defined value, so the shift is
// done on unsigned bits.
int ToFixed(int pos) { return static_cast<int>(static_cast<uint32_t>(pos) << 10); }

// What one side of a channel mixes from: the sample as it was when the run began.
struct SideSource {
  const signed char* Data;
  int Size;
  int RepeatPoint;
  bool Loops;
};

// Mixes frames from Index (stepping 2) towards Target, wrapping at the loop; stops at Target or when a
// one-shot sample has ended. Each frame first advances, then reads.
void MixTo(short* Buffer, int& Index, int Target, int& Pos, int& FixedPos, int Interval, const SideSource& s,
           const signed char* PreVol) {
  while (Index < Target) {
    const int frames = (Target - Index + 1) / 2;
    if (Interval <= 0) {
      // No step: the channel holds its place and stays silent.
      Index += 2 * frames;
      return;
    }
    // Frames whose position stays inside the sample; the one after them reaches or passes the end.
    const int64_t room = int64_t(s.Size) * 1024 - FixedPos;
    const int64_t inside = room > 0 ? (room - 1) / Interval : 0;
    const int straight = inside >= frames ? frames : static_cast<int>(inside);
    int fp = FixedPos;
    short* b = Buffer + Index;
    for (int k = 0; k < straight; k++) {
      fp += Interval;
      b[2 * k] = static_cast<short>(b[2 * k] + PreVol[s.Data[fp >> 10]]);
    }
    Index += 2 * straight;
    FixedPos = fp;
    Pos = fp >> 10;
    if (straight == frames) return;
    // The frame that reaches the end takes the loop start's value, or silence for a one-shot sample.
    FixedPos += Interval;
    Pos = FixedPos >> 10;
    if (s.Loops) Buffer[Index] = static_cast<short>(Buffer[Index] + PreVol[s.Data[s.RepeatPoint]]);
    Index += 2;
    if (!s.Loops) return;
    // Loop wrap: the fraction is kept, the part of the step beyond the end is dropped.
    Pos = s.RepeatPoint;
    FixedPos = s.RepeatPoint * 1024 + (FixedPos & 1023);
  }
}

template <int Side>
void MixSide(Channel& ch, short* Buffer, int Index, int EndPosy, int RowByte, int BytesATick, int GlobalVolume,
                      const SideSource& source) {
  int& Pos = Side == 0 ? ch.LeftPos : ch.RightPos;
  int& FixedPos = Side == 0 ? ch.LeftFixedPos : ch.RightFixedPos;
  if (Pos <= 0) {
    // A wait: it either runs past this run or ends inside it, where the sample starts at position 0.
    const int64_t wait = 2 * -int64_t(Pos);
    if (Index + wait > EndPosy) {
      Pos += (EndPosy - Index) / 2;
      Index = EndPosy;
    } else {
      Index += static_cast<int>(wait);
      Pos = 0;
    }
    FixedPos = ToFixed(Pos);
  }
  if (Side == 0) Index += 1;
  if (Pos < 0) return;
  // The next tick boundary strictly after the point where mixing starts.
  int TickEnd = Index + BytesATick - RowByte % BytesATick;
  while (Index < EndPosy && Pos < source.Size) {
    const signed char* PreVol = VolumeTable[Clamp64(ch.Volume * GlobalVolume / 64)] + 128;
    if (TickEnd < EndPosy) {
      MixTo(Buffer, Index, TickEnd, Pos, FixedPos, ch.Interval, source, PreVol);
      // Reached the boundary, or a one-shot sample ended before it: the tick's effects happen now, and
      // mixing goes on only if they restarted the sample.
      ch.TickStep();
      TickEnd += BytesATick;
    } else {
      MixTo(Buffer, Index, EndPosy, Pos, FixedPos, ch.Interval, source, PreVol);
      break;
    }
  }
}

}  // namespace

void Channel::GetData(short* Buffer, int Index, int FillRunSize, int RowByte, int BytesATick, int GlobalVolume) {
  // Both sides waiting: the row position where mixing starts moves on by the shorter wait.
  if (LeftPos < 0 && RightPos < 0) {
    const int64_t wait = -int64_t(LeftPos) < -int64_t(RightPos) ? -int64_t(LeftPos) : -int64_t(RightPos);
    const int64_t moved = RowByte + 2 * wait;
    RowByte = moved > INT32_MAX ? INT32_MAX : static_cast<int>(moved);
  }
  const int EndPosy = Index + FillRunSize;
  const Sample* s = Instrument;
  const SideSource source = {reinterpret_cast<const signed char*>(s->Data), s->Length, s->RepeatPoint,
                             s->RepeatLength > 0};
  if (Pan == 0) MixSide<0>(*this, Buffer, Index, EndPosy | 1, RowByte, BytesATick, GlobalVolume, source);
  if (Pan == 1) MixSide<1>(*this, Buffer, Index, EndPosy + (EndPosy & 1), RowByte, BytesATick, GlobalVolume, source);
  if (LeftPos < source.Size && RightPos < source.Size) return;
  // The sample has ended: a pending delayed note starts, timed to its tick, or the channel falls silent.
  if (NoteDelay) {
    NoteDelay = 0;
    AmigaFreq = NewAmigaFreq;
    Volume = static_cast<signed char>(NewVolume);
    Instrument = NewInstrument;
    int64_t D = int64_t(BytesATick) * EffectData - (int64_t(RowByte) + FillRunSize);
    if (D > INT32_MAX) D = INT32_MAX;
    if (D < -int64_t(INT32_MAX)) D = -int64_t(INT32_MAX);
    LeftPos = RightPos = static_cast<int>(-(D / 2));
    LeftFixedPos = ToFixed(LeftPos);
    RightFixedPos = ToFixed(RightPos);
  } else {
    NotePlaying = 0;
  }
}

void Channel::TickStep() {
  int vol = Volume;
  if (VolumeSlide) vol = Clamp64(vol + static_cast<signed char>(VolumeSlideLevel & 0xFF));
  if (EffectType == Note_Cut && EffectData > 0) {
    EffectData -= 1;
    if (EffectData == 0) vol = 0;
  }
  if (NoteDelay) {
    NoteDelay -= 1;
    if (NoteDelay == 0) {
      AmigaFreq = NewAmigaFreq;
      vol = Clamp64(NewVolume);
      Instrument = NewInstrument;
      LeftPos = RightPos = LeftFixedPos = RightFixedPos = 0;
    }
  }
  if (Portamento == 1) PortamentoStep();
  if (Arpeggio) {
    const int taken = ArpeggioPos++;
    if (taken == 0)
      AmigaFreq = ArpeggioBase;
    else if (taken == 1)
      AmigaFreq = ArpeggioOffset1;
    else {
      AmigaFreq = ArpeggioOffset2;
      ArpeggioPos = 0;
    }
  }
  if (Vibrato) {
    AmigaFreq = VibratoPeriod();
    VibratoPos += VibratoSpeed;
    if (VibratoPos > 63) VibratoPos -= 64;
  }
  if (Tremolo) {
    vol = TremoloVolume();
    TremoloPos += TremoloSpeed;
    if (TremoloPos > 63) TremoloPos -= 64;
  }
  if (Retrigger) {
    RetrigCounter -= 1;
    if (RetrigCounter == 0) {
      LeftPos = RightPos = LeftFixedPos = RightFixedPos = 0;
      RetrigCounter = Retrigger;
    }
  }
  if (RetrigVolSlide) vol = Clamp64(RetriggerVolume(RetrigVolSlide, vol));
  if (TremorOn) {
    if (TremorOnCount) {
      vol = TremorVolume;
      TremorOnCount -= 1;
    } else {
      vol = 0;
      if (TremorOffCount == 0) {
        TremorOnCount = TremorOnTicks(Tremor);
        TremorOffCount = TremorOffTicks(Tremor);
      }
      TremorOffCount -= 1;
    }
  }
  Volume = static_cast<signed char>(Clamp64(vol));
  UpdateInterval();
}

int RetriggerVolume(int code, int volume) {
  switch (code) {
    case 1: return volume - 1;
    case 2: return volume - 2;
    case 3: return volume - 4;
    case 4: return volume - 8;
    case 5: return volume - 16;
    case 6: return volume * 2 / 3;
    case 7: return volume / 2;
    case 9: return volume + 1;
    case 10: return volume + 2;
    case 11: return volume + 4;
    case 12: return volume + 8;
    case 13: return volume + 16;
    case 14: return volume * 3 / 2;
    case 15: return volume * 2;
    default: return volume;
  }
}
