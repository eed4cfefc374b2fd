// sound.cpp: buffer chains and the sound object family: the pull protocol, source lists and mixing.
#include "sound/sound.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

char* CopyString(const char* s) {
  if (!s) s = "";
  size_t n = std::strlen(s) + 1;
  char* copy = new char[n];
  std::memcpy(copy, s, n);
  return copy;
}

// Sound sums wrap around modulo 65536; the addition is done in int and narrowed on purpose.
inline short WrapAdd(short a, short b) { return short(uint16_t(uint16_t(a) + uint16_t(b))); }

// Copies source 0 and adds the others into `out`, skipping missing sources and NULL blocks; a missing
// first block leaves silence to add to.
template <typename Fetch>
void MixSources(SoundSource* const* sources, int count, short* out, int values, Fetch fetch) {
  if (count <= 0) {
    std::memset(out, 0, sizeof(short) * size_t(values));
    return;
  }
  short* first = sources[0] ? fetch(sources[0]) : nullptr;
  if (first)
    std::memcpy(out, first, sizeof(short) * size_t(values));
  else
    std::memset(out, 0, sizeof(short) * size_t(values));
  for (int s = 1; s < count; s++) {
    short* block = sources[s] ? fetch(sources[s]) : nullptr;
    if (!block) continue;
    for (int i = 0; i < values; i++) out[i] = WrapAdd(out[i], block[i]);
  }
}

// The sound interrupt mixes the list while the main program changes it: the fences keep the stores in
// the order that lets it see either list whole (a new entry is in place before the count takes it in).
// A source must deliver blocks of the list owner's size, so one of the other stereo setting is refused.
char AddToList(SoundSource** sources, int& count, SoundSource* source, char stereo) {
  if (!source || count >= 3 || (source->Stereo != 0) != (stereo != 0)) return 0;
  sources[count] = source;
  std::atomic_signal_fence(std::memory_order_release);
  count++;
  return 1;
}

void RemoveFromList(SoundSource** sources, int& count, SoundSource* source) {
  for (int i = 0; i < count; i++) {
    if (sources[i] != source) continue;
    count--;
    std::atomic_signal_fence(std::memory_order_release);
    if (count > 0) sources[i] = sources[count];
    return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
BufferChain::BufferChain(int NoBuffers, char Stereo) : Next(nullptr), Data(nullptr), TickNo(-1) {
  Init(NoBuffers, Stereo);
}

BufferChain::~BufferChain() {
  // Unlinks the nodes behind this one one at a time, so a long chain needs no deep recursion.
  while (Next) {
    BufferChain* node = Next;
    Next = node->Next;
    node->Next = nullptr;
    delete node;
  }
  delete[] Data;
}

void BufferChain::Init(int NoBuffers, char _Stereo) {
  TickNo = -1;
  Stereo = _Stereo;
  Data = new short[size_t(BlockValues(_Stereo))]();
  Next = nullptr;
  // Fewer than one node is taken as one: the head itself always exists.
  BufferChain* node = this;
  for (int made = 1; made < NoBuffers; made++) {
    node->Next = new BufferChain(1, _Stereo);
    node = node->Next;
  }
}

void BufferChain::Done() { delete this; }

short* BufferChain::GetBuffer(int BufferNo) {
  BufferChain* node = this;
  for (int i = 0; i < BufferNo && node; i++) node = node->Next;
  return node ? node->Data : nullptr;
}

void BufferChain::Recycle() {
  if (!Next) {
    TickNo = -1;
    return;
  }
  BufferChain* before = this;
  BufferChain* last = Next;
  while (last->Next) {
    before = last;
    last = last->Next;
  }
  before->Next = nullptr;
  last->Next = Next;
  Next = last;
  short* oldest = last->Data;
  last->Data = Data;
  last->TickNo = TickNo;
  Data = oldest;
  TickNo = -1;
}

// ---------------------------------------------------------------------------------------------------
SoundData::~SoundData() {
  delete[] Name;
  delete[] Server;
  delete Buffers;
}

void SoundData::Init(const char* _Name, const char* _Server, char _Stereo) {
  Name = CopyString(_Name);
  Server = CopyString(_Server);
  Stereo = _Stereo;
  if (std::strcmp(Server, LocalServer) == 0) {
    TickAdjust = 0;
  } else {
    int local = GetTickNo(LocalServer);
    int remote = GetTickNo(Server);
    TickAdjust = local - remote;
  }
  Buffers = new BufferChain(DefaultNoBuffers, Stereo);
}

void SoundData::Done() { delete this; }

short* SoundSource::GetData(int tick) {
  if (std::strcmp(Server, LocalServer) != 0) return nullptr;
  BufferChain* head = Buffers;
  if (head->TickNo >= tick) {
    for (BufferChain* node = head; node; node = node->Next)
      if (node->TickNo <= tick) return node->Data;
    return nullptr;  // every block held is newer than the tick asked for
  }
  head->Recycle();
  EvalData();
  head->TickNo = tick;
  return head->Data;
}

void SoundSource::EvalData() {
  std::memset(Buffers->Data, 0, sizeof(short) * size_t(BlockValues(Stereo)));
}

void SoundFilter::Init(const char* _Name, const char* _Server, char _Stereo) {
  SoundData::Init(_Name, _Server, _Stereo);
  NoSources = 0;
}

void SoundFilter::EvalData() {
  int tick = TickNo;
  MixSources(Sources, NoSources, Buffers->Data, BlockValues(Stereo),
             [tick](SoundSource* s) { return s->GetData(tick); });
}

char SoundFilter::AddSource(SoundSource* Source) { return AddToList(Sources, NoSources, Source, Stereo); }
void SoundFilter::RemoveSource(SoundSource* Source) { RemoveFromList(Sources, NoSources, Source); }

void SoundTarget::Init(const char* _Name, const char* _Server, char _Stereo) {
  SoundData::Init(_Name, _Server, _Stereo);
  NoSources = 0;
}

char SoundTarget::AddSource(SoundSource* Source) { return AddToList(Sources, NoSources, Source, Stereo); }
void SoundTarget::RemoveSource(SoundSource* Source) { RemoveFromList(Sources, NoSources, Source); }

void Speaker::EvalData(int TickNo) {
  MixSources(Sources, NoSources, Buffers->Data, BlockValues(Stereo),
             [TickNo](SoundSource* s) { return s->GetData(TickNo); });
}

int GetTickNo(const char*) { return TickNo; }

int Round(float Number) {
  float lower = std::floor(Number);
  return Number - lower >= 0.5f ? int(std::ceil(Number)) : int(lower);
}
