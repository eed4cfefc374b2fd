// machine.h: the emulated PC as its devices and tests see it.
//
// One Machine holds the address spaces, the port bus, the two 8259s, the two 8237s, the CPU's interrupt
// flag and vector table, the clock and the DPMI host. The free functions of pc.h act on the current
// machine. Tests build a Machine of their own (with a Config of their choosing), make it current, drive
// and inspect its devices, and destroy it; no device keeps file-static state.
//
// Threads: everything here runs on the main thread. A device that lives partly on another thread (the
// audio callback) only touches its own lock-free state and calls Machine::kick() to have its service()
// run on the main thread, where interrupts are raised and delivered.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace pc {

// ------------------------------------------------------------------------------------------------
// Configuration read from the ZELVO_* variables. An unknown value ends the program with one line naming
// the variable and the values it takes.
enum class ClockMode { Real, Virtual };
enum class DisplayMode { Auto, Window, None };
enum class AudioMode { Auto, Device, None, Wav };

struct SoundCardConfig {
  bool present = true;
  uint16_t base = 0x220;
  int irq = 5;
  int dma8 = 1;
  int dma16 = 5;
};

struct Config {
  ClockMode clock = ClockMode::Real;
  DisplayMode display = DisplayMode::Auto;
  AudioMode audio = AudioMode::Auto;
  std::string wavPath;          // AudioMode::Wav
  SoundCardConfig soundCard;    // ZELVO_SOUND_CARD
  std::string videoCard = "vbe2";  // ZELVO_VIDEO_CARD profile name
  std::string captureDir;       // ZELVO_CAPTURE; empty = none
  int captureEvery = 1;         // ZELVO_CAPTURE_EVERY
  int fps = 60;                 // ZELVO_FPS

  static Config fromEnvironment();  // exits with a clear message on a bad value
};

// ------------------------------------------------------------------------------------------------
// Ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
};

class PortBus {
 public:
  void attach(uint16_t first, uint16_t count, PortDevice* device);
  void detach(PortDevice* device);
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);

 private:
  std::array<PortDevice*, 65536> owner_{};
};

// ------------------------------------------------------------------------------------------------
// Memory: conventional memory (1 MiB + 64 KiB) with device windows laid over parts of the linear
// address space (the VESA write window at 0xA0000, a mapped linear frame buffer). Every access is bounds
// checked; an access outside memory is a general protection fault (fault() below).
class MemoryWindow {
 public:
  virtual ~MemoryWindow() = default;
  virtual void write(uint32_t offset, const uint8_t* src, size_t n) = 0;
  virtual void read(uint32_t offset, uint8_t* dst, size_t n) = 0;
};

class Memory {
 public:
  static constexpr uint32_t kConventionalSize = 0x110000;
  Memory();
  uint8_t* conventional() { return ram_.get(); }
  // Lays a device window over [linear, linear + size); later windows cover earlier ones.
  void attachWindow(uint32_t linear, uint32_t size, MemoryWindow* window);
  void detachWindow(MemoryWindow* window);
  // Physical ranges a device offers for mapping (the linear frame buffer).
  void offerPhysical(uint32_t physical, uint32_t size, MemoryWindow* window);
  void withdrawPhysical(MemoryWindow* window);
  // Maps a range that lies inside one offered range to a linear address of its own (0x40000000 and up,
  // with unmapped space after each mapping); false otherwise. Withdrawing an offer removes its mappings.
  bool mapPhysical(uint32_t physical, uint32_t size, uint32_t* linear);
  bool unmapPhysical(uint32_t linear);
  void write(uint32_t linear, const void* src, size_t n);  // faults when out of range
  void read(uint32_t linear, void* dst, size_t n);
  // True when every byte of [linear, linear + n) is conventional memory or lies in a window.
  bool contains(uint32_t linear, size_t n) const;

 private:
  struct Window { uint32_t linear, size; MemoryWindow* window; uint32_t windowOffset; };
  // Calls chunk(linear, n, window or null, offset in window) for the pieces of a range, topmost window
  // first; returns the first address that nothing covers, or UINT64_MAX when all of it is covered.
  template <typename Chunk> uint64_t walk(uint32_t linear, size_t n, Chunk&& chunk) const;
  std::unique_ptr<uint8_t[]> ram_;
  std::vector<Window> windows_;
  std::vector<Window> physical_;
  uint32_t nextMapping_ = 0x40000000;
};

// A general protection fault: prints "General protection fault: <what> at linear 0x%08X" on the error
// stream and ends the program with exit code 1 (tests check it with death tests).
[[noreturn]] void fault(const char* what, uint32_t linear);

// ------------------------------------------------------------------------------------------------
// The two cascaded 8259s (master 0x20/0x21, slave 0xA0/0xA1; slave on master line 2). Devices raise
// and lower lines; the CPU asks for the highest-priority deliverable request.
class Pic : public PortDevice {
 public:
  void raise(int irq);       // edge: sets the request bit (IRQ 2 arrives at the slave's line 1, as on the AT)
  void lower(int irq);
  uint8_t mask(int chip) const;     // 0 master, 1 slave
  uint8_t inService(int chip) const;
  uint8_t requests(int chip) const;  // the master's bit 2 reads as set while the slave has a request
  // Returns the vector (IRQ + 8 or IRQ + 0x68) of the next deliverable interrupt and marks it in service,
  // or -1 when none.
  int acknowledge();
  bool pending() const;
  // Port side (attached to the bus by Machine).
  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

 private:
  struct Chip {
    uint8_t imr = 0, irr = 0, isr = 0;
    int initStep = 0;        // 0: operating; 2, 3, 4: the next data byte is that ICW
    bool expectIcw3 = false, expectIcw4 = false;
    bool readIsr = false;    // OCW3: the command port reads the in-service register
  };
  // The request lines of chip c that are unmasked (the slave's pending request included on master line 2).
  uint8_t liveRequests(int c) const;
  static int highestBit(uint8_t bits);  // lowest-numbered set bit (highest priority), -1 when none
  int deliverable(int c) const;          // line of chip c that would be acknowledged, -1 when none
  void command(int c, uint8_t value);
  void data(int c, uint8_t value);
  // As the BIOS leaves them: every line masked but the cascade and line 9, where a card jumpered to
  // IRQ 2 arrives.
  Chip chips_[2] = {Chip{0xFB}, Chip{0xFD}};
};

// ------------------------------------------------------------------------------------------------
// The two 8237s and their page registers. Channels 0-3 count bytes, 4-7 words (addresses shifted by 1,
// pages of 128 KiB).
struct DmaChannelState {
  bool masked = true;
  uint8_t mode = 0;
  uint16_t baseAddress = 0, baseCount = 0;     // as programmed
  uint16_t currentAddress = 0, currentCount = 0;
  uint8_t page = 0;
  bool terminalCount = false;
  bool autoInit() const { return mode & 0x10; }
  uint32_t linearBase(int channel) const;      // where the programmed transfer starts in memory
  uint32_t transferBytes(int channel) const;   // (baseCount + 1) units in bytes
};

class Dma : public PortDevice {
 public:
  explicit Dma(Memory& memory) : memory_(memory) {}
  const DmaChannelState& channel(int ch) const;
  // Moves up to n bytes from memory through channel ch into dst, as the device would read them,
  // advancing the address and count, wrapping on auto-initialise. Returns the bytes moved (0 when the
  // channel is masked or has reached terminal count without auto-initialise).
  size_t read(int ch, uint8_t* dst, size_t n);
  uint8_t in8(uint16_t port) override;  // controllers at 0x00-0x0F and 0xC0-0xDF, pages at 0x81-0x8F
  void out8(uint16_t port, uint8_t value) override;
  bool flipFlop(int controller) const { return flipFlop_[controller]; }  // true: the high byte is next

 private:
  void controllerOut(int controller, int reg, uint8_t value);
  uint8_t controllerIn(int controller, int reg);
  Memory& memory_;
  DmaChannelState channels_[8];
  bool flipFlop_[2] = {false, false};
  uint8_t status_[2] = {0, 0};   // terminal-count bits, cleared by a status read
  uint8_t pages_[16] = {};       // 0x80-0x8F as written
};

// ------------------------------------------------------------------------------------------------
// A device that takes part in time: the clock asks it for its next event and runs it when time passes
// that point (virtual clock), or the device's own thread asks for service through Machine::kick().
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // Timer count of the device's next event, or UINT64_MAX for none.
  virtual uint64_t nextEvent() const { return UINT64_MAX; }
  // Runs the device's events up to `now` (main thread); may raise interrupt lines. On the virtual clock it
  // must move nextEvent() past `now`. It may be called at any time, also with nothing due.
  virtual void service(uint64_t now) = 0;
};

// ------------------------------------------------------------------------------------------------
class Machine {
 public:
  // Timer counts a virtual-clock read advances by (about 10 microseconds).
  static constexpr uint64_t kVirtualClockStep = 12;

  explicit Machine(const Config& config);
  ~Machine();
  static Machine* current();
  void makeCurrent();

  const Config& config() const { return config_; }
  PortBus& ports();
  Memory& memory();
  Pic& pic();
  Dma& dma();

  // Devices join time and the service list; they leave when destroyed.
  void addDevice(TimedDevice* device);
  void removeDevice(TimedDevice* device);

  // Clock.
  uint64_t now() const;            // timer count without advancing
  uint64_t readClock();            // timer_count(): advances the virtual clock by its step
  // Virtual clock: runs device events on the way, delivering interrupts at each event's time; real clock:
  // sleeps. Either way interrupts may be delivered during the call, also when a device calls it from
  // inside one of its own port or memory handlers.
  void advanceTo(uint64_t count);
  void delay(unsigned ms);         // delay_ms()
  // From any thread: asks the main thread to run every device's service() and deliver what is pending.
  // Real clock: by a signal to the main thread, held while interrupts are disabled. On the main thread
  // (either clock) the service runs at once, or at the end of the port operation under way, so that no
  // interrupt lands in the middle of a device's register update.
  void kick();

  // Interrupts: the CPU flag, the vector table, delivery of what the PIC has pending.
  void setInterruptFlag(bool enabled);
  bool interruptFlag() const;
  void deliverPending();
  // Interrupts that reached a wrapper while its handler ran and were dismissed.
  uint64_t dismissedInterrupts() const;

  // Fault injection for tests: the next `count` calls of a DPMI service report failure.
  enum class Service { DosAlloc, DosFree, Lock, RealModeInt, MapPhysical, UnmapPhysical, AllocDescriptor,
                       FreeDescriptor, SetBase, SetLimit, NearPointers, GetVector, SetVector, WrapHandler,
                       FreeWrapper };
  void failNext(Service service, int count = 1);

  // Real-mode interrupt services (interrupt 0x10 is registered by the video card).
  using RealModeService = std::function<void(RealModeRegs&)>;
  void setRealModeService(int intNo, RealModeService service);

  // Called on the main thread from clock reads, at most every few milliseconds of real time, outside
  // any interrupt handler: the display backend pumps its window events here.
  void setIdleHook(std::function<void()> hook);

  // Devices made from the configuration by pc_start(), owned by the machine (a null device is ignored).
  // They are destroyed first, last one first, when the machine is.
  void own(std::unique_ptr<TimedDevice> device);

  // The machine's inner state, for platform/'s own sources (platform/internal.h).
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  Config config_;
  std::unique_ptr<Impl> impl_;
};

// The configured devices, each defined next to its device (sb16.cpp, vesa.cpp). They return null when
// the configuration has no such device.
std::unique_ptr<TimedDevice> createSoundCard(Machine& machine);
std::unique_ptr<TimedDevice> createVideoCard(Machine& machine);

}  // namespace pc
