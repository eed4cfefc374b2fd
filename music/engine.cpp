// engine.cpp: the playback engine. Play puts the song at its start; EvalData renders one block of 1024
// stereo frames, starting rows as the song reaches them (cells, row-wide effects, notes, song position,
// effect set-up), mixing every sounding channel in runs that end at a row end or the block end, and
// converting the sums through PostTable. EvalData runs inside the sound interrupt: it allocates nothing,
// takes no lock and does no stdio.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "music/mods3m.h"

namespace {

constexpr Note kEmptyCell = {nullptr, -1, None, 0, 255};

}  // namespace

void MOD::ComputeTiming() {
  BytesATick = (OutputFrequency * 5 / MODBPM) & ~1;
  BytesARow = BytesATick * MODSpeed;
}

char MOD::Play() {
  InitVolTable();
  for (int c = 0; c < NoChannels; c++) {
    Channel& ch = Channels[c];
    ch.Instrument = ch.LastInstrument = nullptr;
    ch.EffectType = None;
    ch.EffectData = ch.AmigaFreq = ch.Volume = 0;
    ch.VolumeSlide = ch.VolumeSlideLevel = ch.Portamento = ch.PortaSpeed = 0;
    ch.PortaEnd = 258;
    ch.Arpeggio = ch.LoopPoint = ch.LoopTimes = 0;
    ch.Vibrato = ch.VibratoDepth = ch.VibratoSpeed = ch.VibratoWaveForm = ch.VibratoRetrig = ch.VibratoBase = 0;
    ch.Tremolo = ch.TremoloDepth = ch.TremoloSpeed = ch.TremoloWaveForm = 0;
    ch.TremoloRetrig = 1;
    ch.TremoloBase = ch.Glissando = ch.RetrigVolSlide = ch.TremorOn = ch.Tremor = ch.NoteDelay = 0;
    ch.NotePlaying = 0;
  }
  MODBPM = 125;
  // A file speed of 0 would make rows of no length: such a song starts at the usual 6 ticks a row.
  MODSpeed = InitialSpeed <= 0 ? 6 : InitialSpeed > MaxSpeed ? MaxSpeed : InitialSpeed;
  PatternDelay = 0;
  ComputeTiming();
  RowByte = BytesARow;
  SequencePos = 0;
  PatternPos = SequenceTable[0];
  RowPos = 0;
  MODStopping = 0;
  GlobalVolume = 64;
  if (NoSequences <= 0 || PatternPos > 253 || PatternPos >= NoPatterns) return false;
  // Everything above is in place before the interrupt can see the module playing.
  std::atomic_signal_fence(std::memory_order_release);
  Playing = true;
  return true;
}

void MOD::EvalData() {
  short* out = Buffers->Data;
  if (!Playing) {
    std::memset(out, 0, 2048 * sizeof(short));
    return;
  }
  int BufferPos = 0;
  while (BufferPos < 2048) {
    if (RowByte >= BytesARow) {
      if (MODStopping) {
        std::memset(out + BufferPos, 0, (2048 - BufferPos) * sizeof(short));
        Playing = false;
        return;
      }
      RowStart();
    }
    const int FillRunSize = 2048 - BufferPos < BytesARow - RowByte ? 2048 - BufferPos : BytesARow - RowByte;
    std::memset(TotalBuffer + BufferPos, 0, FillRunSize * sizeof(short));
    for (int c = 0; c < NoChannels; c++) {
      Channel& ch = Channels[c];
      if (ch.NotePlaying && ch.Instrument)
        ch.GetData(TotalBuffer, BufferPos, FillRunSize, RowByte, BytesATick, GlobalVolume);
    }
    for (int i = BufferPos; i < BufferPos + FillRunSize; i++) {
      // Sums beyond the table (many channels loud on one side) take its end values.
      int s = TotalBuffer[i] + 1024;
      s = s < 0 ? 0 : s > 2047 ? 2047 : s;
      out[i] = PostTable[s];
    }
    BufferPos += FillRunSize;
    RowByte += FillRunSize;
  }
}

void MOD::RowStart() {
  RowByte -= BytesARow;
  if (PatternDelay) {
    MODSpeed = PatternDelay;
    PatternDelay = 0;
    ComputeTiming();
  }
  const Note* row = PatternPos < NoPatterns ? Patterns + size_t(NoChannels) * (size_t(PatternPos) * 64 + RowPos) : nullptr;
  bool Patternbreak = false, SetOrder = false;
  int NewRow = 0, NewOrder = 0;
  for (int c = 0; c < NoChannels; c++) {
    Channel& ch = Channels[c];
    const Note& cell = row ? row[c] : kEmptyCell;
    ch.EffectType = cell.EffectType;
    ch.EffectData = cell.EffectData;
    const int ED = cell.EffectData;
    switch (cell.EffectType) {
      // Speed, tempo and delay of 0 would give rows of no length or divide by zero: they are ignored.
      case Set_Speed:
        if (ED > 0) {
          MODSpeed = ED > MaxSpeed ? MaxSpeed : ED;
          BytesARow = MODSpeed * BytesATick;
        }
        break;
      case Set_Tempo:
        if (ED > 0) {
          // Beyond this tempo a tick would hold less than one stereo frame.
          const int fastest = OutputFrequency * 5 / 2;
          MODBPM = ED > fastest ? fastest : ED;
          ComputeTiming();
        }
        break;
      case Pattern_Jump:
        SetOrder = true;
        NewOrder = ED & 0xFF;
        break;
      case Pattern_Break:
        Patternbreak = true;
        NewRow = (ED / 16) * 10 + ED % 16;
        if (NewRow > 63) NewRow = 0;
        break;
      case Vibrato_Waveform:
        ch.VibratoWaveForm = ED % 4;
        ch.VibratoRetrig = ED / 4;
        break;
      case Tremolo_Waveform:
        ch.TremoloWaveForm = ED % 4;
        ch.TremoloRetrig = ED / 4;
        break;
      case Pattern_Loop:
        if (ED == 0) {
          ch.LoopPoint = RowPos;
        } else {
          ch.LoopBack = RowPos;
          if (ch.LoopTimes == 0)
            ch.LoopTimes = ED;
          else
            ch.LoopTimes -= 1;
        }
        break;
      case Pattern_Delay:
        if (ED > 0) {
          PatternDelay = MODSpeed;
          const int factor = ED > MaxSpeed ? MaxSpeed : ED;  // MODSpeed x factor then fits in 32 bits
          MODSpeed = MODSpeed * factor > MaxSpeed ? MaxSpeed : MODSpeed * factor;
          ComputeTiming();
        }
        break;
      case Global_Volume: GlobalVolume = ED > 64 ? 64 : ED; break;
      case Note_Delay:
        ch.OldInstrument = ch.Instrument;
        ch.OldLeftFixedPos = ch.LeftFixedPos;
        ch.OldRightFixedPos = ch.RightFixedPos;
        ch.OldVolume = ch.Volume;
        ch.OldAmigaFreq = ch.AmigaFreq;
        ch.OldNotePlaying = ch.NotePlaying;
        break;
      default: break;
    }
    EndPreviousRowEffects(ch, cell.EffectType);
    StartCell(ch, cell);
  }
  MoveSongPosition(SetOrder, NewOrder, Patternbreak, NewRow);
  for (int c = 0; c < NoChannels; c++) Channels[c].RowStartEffect(row ? row[c] : kEmptyCell, MODSpeed, BytesATick);
}

void MOD::EndPreviousRowEffects(Channel& ch, EffectEnum next) {
  if (ch.Arpeggio) ch.AmigaFreq = ch.ArpeggioBase;
  if (ch.TremorOn)
    ch.Volume = static_cast<signed char>(ch.TremorVolume);
  else
    ch.TremorVolume = 0;
  ch.ArpeggioOffset1 = ch.ArpeggioOffset2 = ch.ArpeggioPos = ch.Arpeggio = ch.Retrigger = 0;
  ch.Portamento = -std::abs(ch.Portamento);
  ch.Tremolo = ch.VolumeSlide = ch.RetrigVolSlide = ch.TremorOn = ch.NoteDelay = 0;
  if (ch.Vibrato) {
    ch.AmigaFreq = ch.VibratoBase;
    if (next != Vibrato && next != Vibrato_Volume_Slide) ch.Vibrato = 0;
  }
}

void MOD::StartCell(Channel& ch, const Note& cell) {
  if (cell.Volume <= 64) ch.Volume = static_cast<signed char>(cell.Volume);
  if (!cell.Instrument) {
    ch.Instrument = ch.LastInstrument;
  } else {
    if (ch.AmigaFreq != 0) {
      ch.NotePlaying = 1;
      ch.NoteFlag.fetch_add(1, std::memory_order_relaxed);
    }
    ch.Instrument = ch.LastInstrument = cell.Instrument;
    // A default volume above 64 plays at 64.
    if (cell.Volume > 64) ch.Volume = static_cast<signed char>(cell.Instrument->Volume > 64 ? 64 : cell.Instrument->Volume);
  }
  if (cell.Pitch == -2) {
    ch.NotePlaying = 0;
    return;
  }
  if (cell.EffectType == Porta_Note || cell.EffectType == Porta_Volume_Slide || cell.Pitch < 0) return;
  // A pitch beyond the period table, or a note with no sample to play, starts nothing.
  if (cell.Pitch >= 132 || !ch.Instrument) return;
  ch.C4Speed = cell.EffectType == Finetune ? FINETUNE_TO_C4SPEED(cell.EffectData) : ch.Instrument->C4Speed;
  ch.AmigaFreq = PeriodTable[cell.Pitch];
  ch.UpdateInterval();
  ch.LeftPos = ch.RightPos = ch.LeftFixedPos = ch.RightFixedPos = 0;
  ch.NotePlaying = 1;
  ch.NoteFlag.fetch_add(1, std::memory_order_relaxed);
}

void MOD::EndOfSong() {
  SequencePos = 0;
  PatternPos = SequenceTable[0];
  if (RowPos == 0) MODStopping = 1;
}

void MOD::SkipUnplayableOrders() {
  // Marker entries (254) and pattern numbers the file does not have are passed over; running off the
  // end of the order list ends the song.
  while (PatternPos != 255 && (PatternPos == 254 || PatternPos >= NoPatterns)) {
    SequencePos += 1;
    if (SequencePos >= NoSequences) {
      SequencePos = 0;
      PatternPos = SequenceTable[0];
      MODStopping = 1;
      return;
    }
    PatternPos = SequenceTable[SequencePos];
  }
  if (PatternPos == 255) {
    SequencePos = 0;
    PatternPos = SequenceTable[0];
    MODStopping = 1;
  }
}

void MOD::MoveSongPosition(bool SetOrder, int NewOrder, bool Patternbreak, int NewRow) {
  if (SetOrder) {
    RowPos = static_cast<short>(Patternbreak ? NewRow : 0);
    // A jump beyond the order list is a jump to the end of the song.
    if (NewOrder >= NoSequences) {
      EndOfSong();
    } else {
      SequencePos = static_cast<short>(NewOrder);
      PatternPos = SequenceTable[SequencePos];
      if (PatternPos == 255)
        EndOfSong();
      else
        SkipUnplayableOrders();
    }
  } else if (Patternbreak) {
    RowPos = static_cast<short>(NewRow);
    SequencePos += 1;
    if (SequencePos >= NoSequences) {
      SequencePos = 0;
      if (RowPos == 0) MODStopping = 1;
    }
    PatternPos = SequenceTable[SequencePos];
    if (PatternPos == 255)
      EndOfSong();
    else
      SkipUnplayableOrders();
  }
  bool LoopJumped = false;
  for (int c = 0; c < NoChannels; c++) {
    if (Channels[c].LoopBack == RowPos && Channels[c].LoopTimes > 0) {
      RowPos = static_cast<short>(Channels[c].LoopPoint);
      LoopJumped = true;
    }
  }
  if (!LoopJumped && !SetOrder && !Patternbreak) {
    RowPos += 1;
    if (RowPos > 63) {
      SequencePos += 1;
      if (SequencePos >= NoSequences) {
        MODStopping = 1;
      } else {
        PatternPos = SequenceTable[SequencePos];
        if (PatternPos == 255)
          MODStopping = 1;
        else
          SkipUnplayableOrders();
      }
      RowPos = 0;
    }
  }
}
