// vesa.cpp: the emulated video card and its VESA BIOS; see vesa.h.
#include "platform/vesa.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// Emulates a video card by answering interrupt 0x10 and by exposing video memory through a banked
// window at 0xA0000 and, if the profile allows, a linear range. BIOS calls change the current mode
// and window positions, which decide where banked bytes land and how memory is read as a picture.
// Writes through either window report to written(), which takes the last visible byte as the end
// of a frame; the frame is then shown, captured and paced. The idle hook keeps the display and the
// capture going between frames.
constexpr uint32_t kWindowLinear = 0xA0000;
constexpr uint32_t kWindowBytes = 0x10000;
constexpr uint16_t kWindowSegment = 0xA000;
constexpr uint32_t kRomLinear = 0xC0000;        // where a VBE 1.2 BIOS keeps its name and mode list
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kRomOemOffset = 0x0000;
constexpr uint16_t kRomModesOffset = 0x0080;
constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;
// This and the next constant are flags that share BX with the mode number in a mode set request,
// so the number is masked with 0x1FF before use.
constexpr uint16_t kLinearBit = 0x4000;
constexpr uint16_t kKeepMemoryBit = 0x8000;
constexpr uint8_t kWindowExists = 0x01;

// Offsets in the controller and mode information blocks (the VBE layouts).
enum class Ctl : uint32_t { Signature = 0, Version = 4, OemString = 6, Capabilities = 10, ModeList = 14,
                            TotalMemory = 18, Reserved = 34, OemData = 256 };
enum class Mi : uint32_t { Attributes = 0, WinA = 2, WinB = 3, Granularity = 4, Size = 6, SegA = 8,
                           SegB = 10, Pitch = 16, XRes = 18, YRes = 20, XChar = 22, YChar = 23,
                           Planes = 24, Bpp = 25, Banks = 26, Model = 27, Pages = 29, RedSize = 31,
                           PhysBase = 40 };

void put8(uint8_t* b, Mi at, uint8_t v) { b[uint32_t(at)] = v; }
// Stores the low byte first whatever the host's byte order or the alignment of the offset: 0x0118
// becomes 18 01.
void put16(uint8_t* b, uint32_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put16(uint8_t* b, Mi at, uint16_t v) { put16(b, uint32_t(at), v); }
void put32(uint8_t* b, uint32_t at, uint32_t v) {
  put16(b, at, uint16_t(v));
  put16(b, at + 2, uint16_t(v >> 16));
}
// Segment in the high word, offset in the low one: 0xC000:0x0080 becomes 0xC0000080, which put32
// stores offset first, as real-mode code loads it.
uint32_t farPtr(uint16_t segment, uint16_t offset) { return (uint32_t(segment) << 16) | offset; }

// The order here is the order in which the program sees the modes in the controller's list. Mode
// 0x108 is a text mode, so its 80 by 60 counts characters.
std::vector<VideoModeSpec> standardModes(bool with320) {
  std::vector<VideoModeSpec> modes = {
      {0x100, 640, 400, 8, 1, 4},
      {0x101, 640, 480, 8, 1, 4},
      {0x102, 800, 600, 4, 4, 3},
      {0x108, 80, 60, 4, 1, 0, false},
  };
  if (with320) {
    modes.push_back({0x10D, 320, 200, 15});
    modes.push_back({0x10E, 320, 200, 16});
  }
  modes.push_back({0x110, 640, 480, 15});
  modes.push_back({0x111, 640, 480, 16});
  modes.push_back({0x113, 800, 600, 15});
  modes.push_back({0x114, 800, 600, 16});
  return modes;
}

}  // namespace

// Resets the profile to its defaults and then changes only what the named card does differently.
// An unknown name returns false, but the profile has been overwritten by then.
bool videoCardProfile(const std::string& name, VideoCardProfile* p) {
  *p = VideoCardProfile{};
  p->name = name;
  p->modes = standardModes(name != "no320");
  if (name == "vbe2" || name == "no320") return true;
  if (name == "vbe2-banked") {
    p->linear = false;
    return true;
  }
  if (name == "vbe12" || name == "vbe12-4k") {
    p->versionMajor = 1;
    p->versionMinor = 2;
    p->linear = false;
    // The granularity is the unit of window positions: position 3 is byte 196608 with 64 KB steps
    // and byte 12288 with 4 KB steps.
    p->granularityKB = name == "vbe12" ? 64 : 4;
    return true;
  }
  if (name == "novbe") {
    p->vbe = false;
    return true;
  }
  return false;
}

// Shown to the user when a name is refused, so it has to list the same names that
// videoCardProfile() accepts.
const char* videoCardProfileNames() { return "vbe2, vbe2-banked, vbe12, vbe12-4k, no320, novbe"; }

// The windows at 0xA0000: bytes written land in video memory at the position of the writable window,
// bytes read come from the position of the readable one (window A where both qualify). Without such a
// window a write is lost and a read gives 0xFF.
class VideoCard::BankWindow : public MemoryWindow {
 public:
  explicit BankWindow(VideoCard& card) : card_(card) {}
  void write(uint32_t offset, const uint8_t* src, size_t n) override {
    int window = card_.windowWith(kWindowWritable);
    if (window < 0) return;
    uint64_t at = start(window) + offset;
    // The part of a write that runs past the end of video memory is dropped. Testing the start
    // first keeps the unsigned subtraction from wrapping.
    size_t inside = at < card_.vram_.size() ? std::min<uint64_t>(n, card_.vram_.size() - at) : 0;
    if (inside) std::memcpy(card_.vram_.data() + at, src, inside);
    // Must follow the copy: this call may end the frame, and the picture is then taken from video
    // memory.
    if (inside) card_.written(uint32_t(at), inside);
  }
  void read(uint32_t offset, uint8_t* dst, size_t n) override {
    int window = card_.windowWith(kWindowReadable);
    // With no readable window the position is set to the memory size, so every byte fails the
    // range test below and reads as 0xFF.
    uint64_t at = window < 0 ? card_.vram_.size() : start(window) + offset;
    for (size_t i = 0; i < n; ++i) dst[i] = at + i < card_.vram_.size() ? card_.vram_[at + i] : 0xFF;
  }

 private:
  uint64_t start(int window) const {
    return uint64_t(card_.windowPos_[window]) * card_.profile_.granularityKB * 1024;
  }
  VideoCard& card_;
};

// A window qualifies only if its existence bit and the wanted access bit are both set. This lets
// one window be for reading and the other for writing at the same address; -1 means neither fits.
int VideoCard::windowWith(uint8_t access) const {
  uint8_t wanted = kWindowExists | access;
  if ((profile_.winAAttributes & wanted) == wanted) return 0;
  if ((profile_.winBAttributes & wanted) == wanted) return 1;
  return -1;
}

// The linear frame buffer: all of video memory in one physical range.
class VideoCard::LinearWindow : public MemoryWindow {
 public:
  explicit LinearWindow(VideoCard& card) : card_(card) {}
  void write(uint32_t offset, const uint8_t* src, size_t n) override {
    size_t inside = offset < card_.vram_.size() ? std::min(n, card_.vram_.size() - offset) : 0;
    if (inside) std::memcpy(card_.vram_.data() + offset, src, inside);
    if (inside) card_.written(offset, inside);
  }
  void read(uint32_t offset, uint8_t* dst, size_t n) override {
    for (size_t i = 0; i < n; ++i) {
      dst[i] = offset + i < card_.vram_.size() ? card_.vram_[offset + i] : 0xFF;
    }
  }

 private:
  VideoCard& card_;
};

// The memory is sized from the member profile_, not from the parameter, which has been moved from.
// Members are initialised in the order of their declaration, so profile_ must be declared before
// vram_.
VideoCard::VideoCard(Machine& machine, VideoCardProfile profile, std::unique_ptr<DisplayBackend> backend)
    : machine_(machine), profile_(std::move(profile)), backend_(std::move(backend)),
      bankWindow_(std::make_unique<BankWindow>(*this)),
      linearWindow_(std::make_unique<LinearWindow>(*this)), vram_(profile_.memoryBytes, 0) {
  machine_.setRealModeService(0x10, [this](RealModeRegs& r) { bios(r); });
  machine_.memory().attachWindow(kWindowLinear, kWindowBytes, bankWindow_.get());
  if (profile_.vbe && profile_.linear) {
    machine_.memory().offerPhysical(profile_.linearBase, profile_.memoryBytes, linearWindow_.get());
  }
  const Config& config = machine_.config();
  if (!config.captureDir.empty())
    capture_ = std::make_unique<ScreenCapture>(config.captureDir, config.fps, config.captureEvery);
  // The hook is needed only with a display or a capture to serve; the destructor clears it under
  // the same condition.
  if (backend_ || capture_) machine_.setIdleHook([this] { idle(); });
}

// The service, the hook and both windows lead back to this object, so they are unregistered before
// its members go.
VideoCard::~VideoCard() {
  if (capture_) capture_->catchUp(machine_.now());
  if (backend_ || capture_) machine_.setIdleHook(nullptr);
  machine_.setRealModeService(0x10, nullptr);
  machine_.memory().detachWindow(bankWindow_.get());
  machine_.memory().withdrawPhysical(linearWindow_.get());
}

// Functions not handled here leave the registers alone. On a card without VBE, AX thus keeps its
// 0x4Fxx request instead of becoming 0x004F, which is how the program learns that VBE is absent.
void VideoCard::bios(RealModeRegs& r) {
  switch (r.ah()) {
    case 0x00:
      // Bit 7 of AL is a flag and not part of the mode number, so 0x83 sets mode 3.
      setBiosMode(r.al() & 0x7F);
      break;
    case 0x0F:
      r.set_al(uint8_t(current_ ? current_->number : legacyMode_));
      r.set_ah(80);
      r.set_bh(0);
      break;
    case 0x4F:
      if (profile_.vbe) vbe(r);
      break;
    default:
      break;
  }
}

void VideoCard::vbe(RealModeRegs& r) {
  switch (r.al()) {
    case 0x00: controllerInfo(r); break;
    case 0x01: modeInfo(r); break;
    case 0x02: setVbeMode(r); break;
    case 0x05: windowControl(r); break;
    default: r.set_ax(kVbeFailed); break;
  }
}

void VideoCard::controllerInfo(RealModeRegs& r) {
  // Real-mode address arithmetic: 0x1234:0x0010 is linear address 0x12350.
  uint32_t block = uint32_t(r.es) * 16 + r.di();
  char signature[4];
  // The caller asks for the larger 2.0 block by placing "VBE2" in it, so this has to be read
  // before the block is overwritten.
  machine_.memory().read(block, signature, 4);
  bool vbe2Block = profile_.versionMajor >= 2 && std::memcmp(signature, "VBE2", 4) == 0;
  uint8_t info[512] = {};
  std::memcpy(info, "VESA", 4);
  info[uint32_t(Ctl::Version)] = profile_.versionMinor;
  info[uint32_t(Ctl::Version) + 1] = profile_.versionMajor;
  // Counted in units of 64 KB: 4 MB is reported as 64.
  put16(info, uint32_t(Ctl::TotalMemory), uint16_t(profile_.memoryBytes / 65536));

  // The name and the mode list: a VBE 2.0 BIOS writes them into the caller's block, an older one
  // points into its ROM.
  std::vector<uint8_t> list;
  for (const VideoModeSpec& m : profile_.modes) {
    list.push_back(uint8_t(m.number));
    list.push_back(uint8_t(m.number >> 8));
  }
  // The word 0xFFFF ends the list.
  list.push_back(0xFF);
  list.push_back(0xFF);
  std::string oem = profile_.oem.substr(0, 200);
  // The list has the 222 bytes between offsets 34 and 256, enough for 110 modes and the end mark.
  if (vbe2Block && list.size() <= 222) {
    std::memcpy(info + uint32_t(Ctl::Reserved), list.data(), list.size());
    std::memcpy(info + uint32_t(Ctl::OemData), oem.c_str(), oem.size() + 1);
    // Both pointers refer to the caller's own block, at ES:DI plus the field's offset, so they
    // hold only while the block stays where it is.
    put32(info, uint32_t(Ctl::ModeList), farPtr(r.es, uint16_t(r.di() + uint32_t(Ctl::Reserved))));
    put32(info, uint32_t(Ctl::OemString), farPtr(r.es, uint16_t(r.di() + uint32_t(Ctl::OemData))));
  } else {
    uint8_t* rom = machine_.memory().conventional() + kRomLinear;
    std::memcpy(rom + kRomOemOffset, oem.c_str(), std::min<size_t>(oem.size() + 1, kRomModesOffset));
    std::memcpy(rom + kRomModesOffset, list.data(), list.size());
    put32(info, uint32_t(Ctl::ModeList), farPtr(kRomSegment, kRomModesOffset));
    put32(info, uint32_t(Ctl::OemString), farPtr(kRomSegment, kRomOemOffset));
  }
  // A caller that did not ask for the 2.0 block may have reserved only 256 bytes, so no more than
  // that is written.
  machine_.memory().write(block, info, vbe2Block ? 512 : 256);
  r.set_ax(profile_.controllerFails ? kVbeFailed : kVbeOk);
}

// The result points into the profile's list and is kept in current_, so that list must not change
// while the card exists.
const VideoModeSpec* VideoCard::findMode(uint16_t number) const {
  for (const VideoModeSpec& m : profile_.modes) {
    if (m.number == number) return &m;
  }
  return nullptr;
}

void VideoCard::modeInfo(RealModeRegs& r) {
  const VideoModeSpec* m = findMode(r.cx() & 0x1FF);
  if (!m) {
    r.set_ax(kVbeFailed);
    return;
  }
  uint8_t b[256] = {};
  uint16_t attributes = 0x02 | 0x08;  // extended information, colour
  // Modes the card cannot set are still described, with this bit clear; the program has to test
  // it.
  if (m->supported) attributes |= 0x01;
  if (m->graphics) attributes |= 0x10;
  if (profile_.linear && m->graphics) attributes |= 0x80;
  put16(b, Mi::Attributes, attributes);
  put8(b, Mi::WinA, profile_.winAAttributes);
  put8(b, Mi::WinB, profile_.winBAttributes);
  put16(b, Mi::Granularity, profile_.granularityKB);
  put16(b, Mi::Size, profile_.windowKB);
  put16(b, Mi::SegA, profile_.winAAttributes ? kWindowSegment : 0);
  put16(b, Mi::SegB, profile_.winBAttributes ? kWindowSegment : 0);
  put16(b, Mi::Pitch, uint16_t(m->bytesPerScanLine()));
  put16(b, Mi::XRes, m->width);
  put16(b, Mi::YRes, m->height);
  put8(b, Mi::XChar, 8);
  put8(b, Mi::YChar, 16);
  put8(b, Mi::Planes, m->planes);
  put8(b, Mi::Bpp, m->bpp);
  put8(b, Mi::Banks, 1);
  put8(b, Mi::Model, m->memoryModel);
  // Size and position of red, green, blue and the unused bits, in that order. At 16 bits green has
  // 6 bits from bit 5 and red starts at bit 11; at 15 bits each colour has 5, red starts at bit 10
  // and bit 15 is unused.
  if (m->memoryModel == 6) {
    bool is15 = m->bpp == 15;
    const uint8_t masks[8] = {5, uint8_t(is15 ? 10 : 11), uint8_t(is15 ? 5 : 6), 5, 5, 0,
                              uint8_t(is15 ? 1 : 0), uint8_t(is15 ? 15 : 0)};
    std::memcpy(b + uint32_t(Mi::RedSize), masks, sizeof masks);
  }
  if (profile_.linear) put32(b, uint32_t(Mi::PhysBase), profile_.linearBase);
  machine_.memory().write(uint32_t(r.es) * 16 + r.di(), b, sizeof b);
  // A query set to fail still fills the block; only the status in AX differs.
  bool fails = std::find(profile_.failingQueries.begin(), profile_.failingQueries.end(), m->number) !=
               profile_.failingQueries.end();
  r.set_ax(fails ? kVbeFailed : kVbeOk);
}

void VideoCard::setVbeMode(RealModeRegs& r) {
  uint16_t request = r.bx();
  uint16_t number = request & 0x1FF;
  // Numbers below 0x100 are the old BIOS modes, so a request for mode 3 made through VBE brings
  // back the text screen.
  if (number < 0x100) {
    setBiosMode(number & 0x7F);
    r.set_ax(kVbeOk);
    return;
  }
  const VideoModeSpec* m = findMode(number);
  bool linear = request & kLinearBit;
  bool refused = std::find(profile_.failingModes.begin(), profile_.failingModes.end(), number) !=
                 profile_.failingModes.end();
  // Each refusal comes before any state changes, so the previous mode stays in force. The size
  // test uses the full scan line: 2560 bytes by 1024 lines is 2621440, too much for a 2 MB card.
  if (!m || !m->supported || refused || (linear && !(profile_.linear && m->graphics)) ||
      m->bytesPerScanLine() * m->height > vram_.size()) {
    r.set_ax(kVbeFailed);
    return;
  }
  current_ = m;
  linearActive_ = linear;
  windowPos_[0] = windowPos_[1] = 0;
  // Clears the memory directly and not through a window, so it does not count as a drawn frame.
  if (!(request & kKeepMemoryBit)) std::fill(vram_.begin(), vram_.end(), 0);
  ++modeSets_;
  textShown_ = false;
  // Comes after the clearing, so that the capture gets the new mode's picture and not the old
  // contents.
  screenChanged();
  r.set_ax(kVbeOk);
}

// With current_ null, screen() returns an empty picture and written() ignores writes. Video memory
// and window positions are left as they were.
void VideoCard::setBiosMode(int mode) {
  legacyMode_ = mode;
  current_ = nullptr;
  linearActive_ = false;
  ++modeSets_;
  textShown_ = false;  // the next idle moment shows the text screen (only emulated state changes here)
  screenChanged();
}

void VideoCard::windowControl(RealModeRegs& r) {
  int window = r.bl();
  uint8_t attributes = window == 0 ? profile_.winAAttributes : profile_.winBAttributes;
  // Any BL other than 0 picked window B's attributes above, so higher numbers have to be turned
  // away here.
  if (window > 1 || !(attributes & 1)) {
    r.set_ax(kVbeFailed);
    return;
  }
  if (r.bh() == 1) {
    r.set_dx(uint16_t(windowPos_[window]));
    r.set_ax(kVbeOk);
    return;
  }
  // Only the start of the window must lie inside video memory. With 2 MB and 64 KB steps,
  // positions 0 to 31 are accepted and 32 is refused; BankWindow handles a window that reaches
  // past the end.
  if (r.bh() != 0 || uint64_t(r.dx()) * profile_.granularityKB * 1024 >= vram_.size()) {
    r.set_ax(kVbeFailed);
    return;
  }
  windowPos_[window] = r.dx();
  moves_.push_back({window, r.dx()});
  r.set_ax(kVbeOk);
}

Screen VideoCard::screen() const {
  Screen shown;
  if (!current_ || !current_->graphics) return shown;
  const VideoModeSpec& m = *current_;
  shown.width = m.width;
  shown.height = m.height;
  shown.bpp = m.bpp;
  // Rounds the depth up to whole bytes, so 15 bits take 2. Rows are packed without the padding
  // that a scan line may have, hence the copy row by row.
  size_t rowBytes = size_t(m.width) * ((m.bpp + 7) / 8);
  shown.bytes.resize(rowBytes * m.height);
  for (int y = 0; y < m.height; ++y)
    std::memcpy(shown.bytes.data() + rowBytes * size_t(y), vram_.data() + size_t(y) * m.bytesPerScanLine(),
                rowBytes);
  return shown;
}

void VideoCard::written(uint32_t vramOffset, size_t n) {
  if (!current_ || !current_->graphics) return;
  const VideoModeSpec& m = *current_;
  // The last visible byte, without any padding after it. For 640 by 480 at 16 bits with 1280-byte
  // lines it is 614399, so a 2-byte write at 614398 ends the frame. A program that draws from top
  // to bottom therefore completes one frame per pass.
  uint64_t lastByte = uint64_t(m.height - 1) * m.bytesPerScanLine() +
                      uint64_t(m.width) * ((m.bpp + 7) / 8) - 1;
  if (vramOffset <= lastByte && lastByte < uint64_t(vramOffset) + n) frameComplete();
}

void VideoCard::frameComplete() {
  ++frames_;
  if (capture_ || backend_) {
    Screen shown = screen();
    // The display comes first because the capture takes the picture over by move.
    if (backend_) backend_->show(toImage(shown));
    if (capture_) capture_->show(machine_.now(), std::move(shown));
  }
  pace();
  // Pacing has moved the clock on to the next boundary, so the capture is brought up to the new
  // time.
  if (capture_) capture_->catchUp(machine_.now());
}

// A mode set: what the monitor shows from now on is the new mode's screen.
void VideoCard::screenChanged() {
  if (capture_) capture_->show(machine_.now(), screen());
}

// Waits for the next frame boundary, as a wait for the vertical retrace would.
void VideoCard::pace() {
  int fps = machine_.config().fps;
  if (fps <= 0) return;
  uint64_t now = machine_.now();
  // The next frame's number, so a call exactly on a boundary waits a whole frame. The boundary is
  // rounded up, or its tick would still count as the earlier frame: at 1000 ticks a second and 60
  // frames, a call at tick 20 gives frame 2 and tick 34, as 33 would still belong to frame 1.
  uint64_t frame = now * uint64_t(fps) / kTimerHz + 1;
  uint64_t boundary = (frame * kTimerHz + uint64_t(fps) - 1) / uint64_t(fps);
  machine_.advanceTo(boundary);
}

void VideoCard::idle() {
  if (capture_) capture_->catchUp(machine_.now());
  if (!backend_) return;
  // The text screen is shown once after a mode set, not at every idle moment; the mode setters
  // clear the flag.
  if (!textShown_ && (!current_ || !current_->graphics)) {
    backend_->show(screenImage());
    textShown_ = true;
  }
  // Raised here, on the main thread and outside any signal handler, once the events are handled.
  if (backend_->pump()) std::raise(SIGINT);
}

std::unique_ptr<TimedDevice> createVideoCard(Machine& machine) {
  const Config& config = machine.config();
  VideoCardProfile profile;
  // A wrong card name ends the program, while a display that cannot be opened only leaves the
  // backend null; the card then runs without one and can still capture.
  if (!videoCardProfile(config.videoCard, &profile)) {
    std::fprintf(stderr, "ZELVO_VIDEO_CARD: unknown video card \"%s\" (one of %s)\n",
                 config.videoCard.c_str(), videoCardProfileNames());
    std::exit(1);
  }
  std::unique_ptr<DisplayBackend> backend;
  if (config.display != DisplayMode::None) {
    std::string why;
    backend = createWindowDisplay(&why);
    if (!backend) std::fprintf(stderr, "zelvo: no display could be opened (%s); running headless.\n",
                               why.c_str());
  }
  return std::make_unique<VideoCard>(machine, std::move(profile), std::move(backend));
}

}  // namespace pc
