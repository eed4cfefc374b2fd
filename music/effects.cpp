// effects.cpp: the effect arithmetic shared by the row start and the ticks (waveforms, vibrato period,
// portamento step, sample step), and each channel's effect set-up at the start of a row.
#include <cstdlib>

#include "music/mods3m.h"

namespace {

// 14318181 x 1024 / 8363: turns C4Speed / period into a 22.10 step per output frame.
constexpr double kStepConstant = 14318181.0 * 1024.0 / 8363.0;
// The largest step the mixer takes (16384 bytes a frame); absurd rates are held to it.
constexpr int kMaxInterval = 1 << 24;

int Clamp64(int v) { return v < 0 ? 0 : v > 64 ? 64 : v; }

}  // namespace

int Waveform(int form, int pos) {
  pos &= 63;
  switch (form) {
    case 0: return MODSineWave[pos];
    case 1: return (pos - 32) * 8;
    case 2: return pos < 32 ? -255 : 255;
    default: return (pos * pos) % 255;
  }
}

void Channel::UpdateInterval() {
  // A zero or negative period or rate has no step: the channel then stays silent.
  if (AmigaFreq <= 0 || C4Speed <= 0 || OutputFrequency <= 0) {
    Interval = 0;
    return;
  }
  // Extended precision as the x87 unit computes it; truncated toward zero.
  const long double step = static_cast<long double>(kStepConstant) * C4Speed / AmigaFreq / OutputFrequency;
  Interval = step >= kMaxInterval ? kMaxInterval : static_cast<int>(step);
}

void Channel::PortamentoStep() {
  if (Glissando) AmigaFreq = GlissandoFreq;
  AmigaFreq += PortaSpeed;
  const bool reached = PortaSpeed > 0 ? AmigaFreq >= PortaEnd : AmigaFreq <= PortaEnd;
  if (reached) {
    Portamento = 0;
    AmigaFreq = PortaEnd;
  }
  if (Glissando) {
    GlissandoFreq = AmigaFreq;
    AmigaFreq = PeriodTable[PERIOD_TO_NOTE(AmigaFreq)];
  }
}

// Tremor holds the parameter plus 0x11: (x + 1) x 16 + (y + 1). An off-time y of 15 carries into the
// on-time, so the two are taken apart from one less.
int TremorOnTicks(int tremor) { return (tremor - 1) / 16; }
int TremorOffTicks(int tremor) { return (tremor - 1) % 16 + 1; }

int Channel::VibratoPeriod() const {
  return VibratoBase + Waveform(VibratoWaveForm, VibratoPos) * VibratoDepth / 128;
}

int Channel::TremoloVolume() const {
  return Clamp64(TremoloBase + Waveform(TremoloWaveForm, TremoloPos) * TremoloDepth / 64);
}

void Channel::ContinueOrStartVibrato() {
  if (Vibrato && VibratoBase == AmigaFreq) {
    if (VibratoRetrig) VibratoPos = 32;
    AmigaFreq = VibratoPeriod();
  } else {
    VibratoPos = 32;
    VibratoBase = AmigaFreq;
  }
}

void Channel::SetUpVolumeSlide(int ED) {
  const int x = ED / 16, y = ED % 16;
  if (x > 0 && y > 0) {
    if (y == 15)
      VolumeSlideLevel = x * 256;
    else if (x == 15)
      VolumeSlideLevel = -(y * 256);
  } else {
    VolumeSlide = 1;
    if (x > 0)
      VolumeSlideLevel = x;
    else if (y > 0)
      VolumeSlideLevel = -y;
  }
  if (std::abs(VolumeSlideLevel) > 255) Volume = static_cast<signed char>(Clamp64(Volume + VolumeSlideLevel / 256));
}

void Channel::SetUpPortamento(int ED, bool down) {
  if (ED > 0) {
    if (ED > 4095) {
      PortaSpeed = ED / 4096;
      Portamento = 2;
    } else {
      PortaSpeed = ED;
      Portamento = 1;
    }
  }
  PortaSpeed = down ? std::abs(PortaSpeed) : -std::abs(PortaSpeed);
  Portamento = std::abs(Portamento);
  PortaEnd = down ? 27392 : 14;
  GlissandoFreq = AmigaFreq;
  if (Portamento == 2) PortamentoStep();
}

void Channel::SetUpNoteDelay(int ED, int MODSpeed, int BytesATick) {
  NewAmigaFreq = AmigaFreq;
  NewVolume = Volume;
  NewInstrument = Instrument;
  AmigaFreq = OldAmigaFreq;
  Volume = static_cast<signed char>(OldVolume);
  Instrument = OldInstrument;
  LeftFixedPos = OldLeftFixedPos;
  RightFixedPos = OldRightFixedPos;
  if (NotePlaying == 0) {
    NotePlaying = OldNotePlaying;
    if (NotePlaying) NoteFlag.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (ED > MODSpeed)
    EffectType = EffectEnum::None;  // a delay beyond the row drops the note on a sounding channel
  else
    NoteDelay = ED;
  if (OldNotePlaying == 0) {
    // Silent before: the note is installed now and waits out the whole row.
    Instrument = NewInstrument;
    AmigaFreq = NewAmigaFreq;
    Volume = static_cast<signed char>(NewVolume);
    LeftPos = RightPos = -(MODSpeed * BytesATick / 2);
  } else {
    LeftPos = LeftFixedPos >> 10;
    RightPos = RightFixedPos >> 10;
  }
  NotePlaying = 1;
  NoteFlag.fetch_add(1, std::memory_order_relaxed);
  UpdateInterval();
}

void Channel::RowStartEffect(const Note& cell, int MODSpeed, int BytesATick) {
  const int ED = EffectData;
  switch (EffectType) {
    case EffectEnum::Arpeggio:
      if (AmigaFreq != 0) {
        Arpeggio = 1;
        const int BassNote = PERIOD_TO_NOTE(AmigaFreq);
        ArpeggioBase = AmigaFreq;
        // Offsets that would reach beyond the highest note stay on it.
        const int up1 = BassNote + ED / 16, up2 = BassNote + ED % 16;
        ArpeggioOffset1 = PeriodTable[up1 > 131 ? 131 : up1];
        ArpeggioOffset2 = PeriodTable[up2 > 131 ? 131 : up2];
      }
      break;
    case EffectEnum::Porta_Up: SetUpPortamento(ED, false); break;
    case EffectEnum::Porta_Down: SetUpPortamento(ED, true); break;
    case EffectEnum::Porta_Note:
      Portamento = 1;
      GlissandoFreq = AmigaFreq;
      if (cell.Pitch >= 0 && cell.Pitch < 132) PortaEnd = PeriodTable[cell.Pitch];
      if (ED > 0)
        PortaSpeed = PortaEnd > AmigaFreq ? ED : -ED;
      else if (cell.Pitch >= 0)
        PortaSpeed = PortaEnd > AmigaFreq ? std::abs(PortaSpeed) : -std::abs(PortaSpeed);
      break;
    case EffectEnum::Vibrato:
      if (ED / 4096) VibratoSpeed = ED / 4096;
      if (ED % 4096) VibratoDepth = ED % 4096;
      ContinueOrStartVibrato();
      Vibrato = 1;
      break;
    case EffectEnum::Vibrato_Volume_Slide:
      VolumeSlide = 1;
      ContinueOrStartVibrato();
      SetUpVolumeSlide(ED);
      break;
    case EffectEnum::Porta_Volume_Slide:
      Portamento = 1;
      SetUpVolumeSlide(ED);
      break;
    case EffectEnum::Volume_Slide: SetUpVolumeSlide(ED); break;
    case EffectEnum::Tremolo:
      if (ED / 16) TremoloSpeed = ED / 16;
      if (ED % 16) TremoloDepth = ED % 16;
      TremoloPos = 32;
      TremoloBase = Volume;
      Tremolo = 1;
      break;
    case EffectEnum::Sample_Offset: {
      if (!Instrument) break;  // no sample to place the position in
      // An offset beyond the longest sample a reader gives ends any sample as surely, and keeps the fixed
      // positions inside 32 bits.
      constexpr int kMaxOffset = MaxSampleLength / 256;
      int limited = ED > Instrument->Length ? Instrument->Length : ED;
      if (limited > kMaxOffset) limited = kMaxOffset;
      if (limited) LastStartPos = limited * 256;
      LeftPos = RightPos = LastStartPos;
      LeftFixedPos = LeftPos * 1024;
      RightFixedPos = RightPos * 1024;
      break;
    }
    case EffectEnum::Glissando: Glissando = ED; break;
    case EffectEnum::Retrig:
      Retrigger = RetrigCounter = ED % 16;
      RetrigVolSlide = ED / 16;
      break;
    case EffectEnum::Tremor:
      if (ED) Tremor = ED + 0x11;
      if (TremorVolume == 0) {
        TremorOnCount = TremorOnTicks(Tremor) - 1;
        TremorOffCount = TremorOffTicks(Tremor);
      }
      TremorOn = 1;
      TremorVolume = Volume;
      break;
    case EffectEnum::Note_Delay: SetUpNoteDelay(ED, MODSpeed, BytesATick); break;
    default: break;
  }
}
