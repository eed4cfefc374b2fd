// sound.h: the sound graph. Tick-stamped buffer chains, the sound object family (sources, filters,
// targets, the speaker), the shared sound globals, sound start-up and the per-tick fill, and the console
// helpers.
//
// The graph is a pull model: a consumer asks an object for the block of one tick (1024 stereo frames of
// signed 16-bit samples) and the object computes each tick at most once, keeping its recent blocks in a
// chain of tick-stamped buffers. Sound objects are made with new and set up by their virtual Init; they
// are released by Done or by a plain delete (the destructor releases the strings and the chain).
#pragma once

#include <csignal>
#include <cstdint>

// ---------------------------------------------------------------------------------------------------
// One node of a chain of sample buffers, newest first. A node whose TickNo is -1 holds no computed tick.
struct BufferChain {
  BufferChain* Next;
  short* Data;    // 2048 values (1024 interleaved stereo frames) when Stereo, else 1024
  int TickNo;
  char Stereo;

  BufferChain(int NoBuffers, char Stereo);
  ~BufferChain();  // releases every node behind this one and this node's block
  BufferChain(const BufferChain&) = delete;
  BufferChain& operator=(const BufferChain&) = delete;

  // Makes this node and NoBuffers - 1 more (at least this one), each with a silent block and stamp -1.
  void Init(int NoBuffers, char _Stereo);
  // Releases this node, its block and every node behind it (the node must come from new).
  void Done();
  // The block of the node BufferNo places behind this one (0 or less: this one's); NULL past the end.
  short* GetBuffer(int BufferNo);
  // Frees the head's block for a new tick: the oldest block becomes the head's (stamp -1) and the
  // head's former block moves to second place. On a one-node chain the head's own block is reused.
  void Recycle();
};

// Values in one block of a chain or object with the given stereo flag.
inline int BlockValues(char Stereo) { return Stereo ? 2048 : 1024; }

class SoundSource;

// ---------------------------------------------------------------------------------------------------
// The base of every sound object: its name, the server it lives on and its buffer chain.
class SoundData {
 public:
  char* Name;
  char* Server;
  BufferChain* Buffers;
  char Stereo;
  int TickAdjust;  // tick offset of the object's server against the local one; nothing reads it

  SoundData() : Name(nullptr), Server(nullptr), Buffers(nullptr), Stereo(0), TickAdjust(0) {}
  virtual ~SoundData();
  SoundData(const SoundData&) = delete;
  SoundData& operator=(const SoundData&) = delete;

  virtual void Init(const char* _Name, const char* _Server, char _Stereo);
  // Releases the strings, the chain and the object itself.
  virtual void Done();
};

// A sound object that produces blocks.
class SoundSource : public SoundData {
 public:
  // The block of this source for `tick`, computed once and then served from the chain; NULL for a
  // source that is not on the local server, or for a tick older than every block the chain still holds.
  virtual short* GetData(int tick);
  // Fills the head block; the plain source makes silence.
  virtual void EvalData();
};

// A source whose block is the sum of up to 3 sources' blocks for the current tick.
class SoundFilter : public SoundSource {
 public:
  SoundSource* Sources[256];
  int NoSources = 0;

  void Init(const char* _Name, const char* _Server, char _Stereo) override;
  void EvalData() override;
  // False, with the list unchanged, for NULL, a fourth source, or a source whose stereo setting is not
  // this one's (its blocks would be of another size).
  virtual char AddSource(SoundSource* Source);
  virtual void RemoveSource(SoundSource* Source);
};

// A consumer of up to 3 sources.
class SoundTarget : public SoundData {
 public:
  SoundSource* Sources[256];
  int NoSources = 0;

  void Init(const char* _Name, const char* _Server, char _Stereo) override;
  virtual char AddSource(SoundSource* Source);  // as SoundFilter's
  virtual void RemoveSource(SoundSource* Source);
};

// The target whose head block is the mix of its sources for a given tick; it never recycles its chain.
class Speaker : public SoundTarget {
 public:
  virtual void EvalData(int TickNo);
};

// The tick of a server: the local tick whatever the server.
int GetTickNo(const char* Server);
// Rounds half up: 2.5 gives 3, -2.5 gives -2.
int Round(float Number);

// ---------------------------------------------------------------------------------------------------
// Shared sound globals. TickNo and SoundBufInUse are written by the sound interrupt, which on this
// machine is a signal on the main thread, hence volatile sig_atomic_t in place of plain int and char.
extern volatile std::sig_atomic_t SoundBufInUse;  // the half of the DMA buffer to fill next (0 or 1)
extern int OutputFrequency;                         // Hz: 44100 on the 16-bit path, 21739 on the 8-bit path
extern int OutputBits;                              // 16 or 8
extern char OutputStereo;
extern int SoundInitialised;
extern volatile std::sig_atomic_t TickNo;           // DMA half interrupts since InitSound
extern int DefaultNoBuffers;                        // nodes in every chain made by Init
extern int GlobalVolume;
extern uint32_t SoundBuffer[2];                     // linear addresses of the two DMA halves
extern Speaker* MainSpeaker;
extern int SinTable[1024];
extern int Pi;
extern const char* LocalServer;

// Builds the tables, creates MainSpeaker and starts the Sound Blaster driver; 0 when playback runs.
int InitSound();
// Called by the Sound Blaster interrupt: mixes tick TickNo and copies it into half SoundBufInUse.
void FillSoundBuffer();
// Stops the driver and deletes MainSpeaker.
void DoneSound();

// ---------------------------------------------------------------------------------------------------
// Console helpers (standard output).

// Prints "ErrorMsg\n" when ErrorCode is non-zero, then exits with ErrorCode.
[[noreturn]] void Quit(int ErrorCode, const char* ErrorMsg);
void Write(const char* String);  // flushes
void WriteLn(const char* String);
void WriteNumber(int Number);
// Lower-case hexadecimal without padding; NoDigits is not used.
void WriteHex(int Number, int NoDigits);
