// display_sdl.cpp: the SDL2 window backend: the screen image scaled to a 4:3 picture (nearest
// neighbour, letterboxed in a resizable window), Alt+Enter and F11 for fullscreen, and Control-C,
// Control-Break or closing the window reported as an interrupt request.
//
// The picture is fitted to the size the window really has, which on X11 is asked of the server: SDL
// takes the size of the screen for granted as soon as it asks for fullscreen, and keeps it when no window
// manager carries the request out (and when, back to windowed, none puts the old size back). Where SDL's
// size and the real one differ, SDL is told the real one; a fullscreen request that no window manager
// answers is given up.
//
// Every SDL call runs on the main thread with all signals blocked, so that threads SDL or its drivers
// start never take the process's signals and no signal handler runs in the middle of an SDL call.
#include <SDL.h>
#include <SDL_syswm.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#include "platform/display.h"
#include "platform/signals_blocked.h"

namespace pc {

namespace {

constexpr int kWindowWidth = 640;  // the window as it opens
constexpr int kWindowHeight = 480;
constexpr Uint32 kFullscreenAnswerMs = 1000;  // how long a window manager may take to go fullscreen

// True while SIGINT is held on this thread, which on the main thread means inside its handler (the exit
// path of the show ends the program from there).
bool insideInterruptHandler() {
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  return sigismember(&current, SIGINT) == 1;
}

class WindowDisplay : public DisplayBackend {
 public:
  WindowDisplay(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {}
  ~WindowDisplay() override {
    // An exit from a signal handler leaves the window to the end of the process: no SDL call there.
    if (insideInterruptHandler()) return;
    SignalsBlocked blocked;
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void show(const ScreenImage& image) override {
    SignalsBlocked blocked;
    if (!texture_ || image.width != textureWidth_ || image.height != textureHeight_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   image.width, image.height);
      if (!texture_) return;
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      textureWidth_ = image.width;
      textureHeight_ = image.height;
    }
    SDL_UpdateTexture(texture_, nullptr, image.rgb.data(), image.width * 3);
    redraw();
  }

  bool pump() override {
    bool interrupt = false;
    SignalsBlocked blocked;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) {
        interrupt = true;
      } else if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) interrupt = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw();
        }
      } else if (e.type == SDL_KEYDOWN) {
        SDL_Keycode key = e.key.keysym.sym;
        Uint16 mod = e.key.keysym.mod;
        bool ctrl = mod & KMOD_CTRL;
        if (ctrl && (key == SDLK_c || key == SDLK_PAUSE || key == SDLK_CANCEL ||
                     e.key.keysym.scancode == SDL_SCANCODE_PAUSE)) {
          interrupt = true;
        } else if (key == SDLK_F11 || ((mod & KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
          toggleFullscreen();
        }
      }
    }
    return interrupt;
  }

 private:
  void redraw() {
    int width = 0, height = 0;
    fit(&width, &height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ && width > 0 && height > 0) {
      // The largest 4:3 rectangle in the middle of the window.
      SDL_Rect picture{0, 0, width, height};
      if (int64_t(width) * 3 > int64_t(height) * 4) {
        picture.w = int(int64_t(height) * 4 / 3);
      } else {
        picture.h = int(int64_t(width) * 3 / 4);
      }
      picture.x = (width - picture.w) / 2;
      picture.y = (height - picture.h) / 2;
      SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    }
    SDL_RenderPresent(renderer_);
  }

  // Brings SDL's idea of the window's size in line with the real one, which it gives back.
  void fit(int* width, int* height) {
    int realWidth = 0, realHeight = 0;
    bool known = realSize(&realWidth, &realHeight);
    // Whatever the server reported before its answer is in the queue now: SDL takes it first.
    if (known) SDL_PumpEvents();
    SDL_GetRendererOutputSize(renderer_, width, height);
    if (!known || (realWidth == *width && realHeight == *height)) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
      // Not (yet) fullscreen after all: give the window manager a moment, and none at all when there is
      // no window manager to do it.
      if (SDL_GetTicks() - fullscreenAskedAt_ < kFullscreenAnswerMs && windowManagerRuns()) return;
      SDL_SetWindowFullscreen(window_, 0);
    }
    SDL_SetWindowSize(window_, realWidth, realHeight);
    SDL_GetRendererOutputSize(renderer_, width, height);
  }

#if defined(SDL_VIDEO_DRIVER_X11) && defined(ZELVO_HAVE_X11)
  // The window's size as the X server has it; false where the window is not an X11 one (SDL's own size
  // is then the real one).
  bool realSize(int* width, int* height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth))
      return false;
    *width = int(w);
    *height = int(h);
    return true;
  }

  // A window manager that follows the desktop conventions names its own window on the root window.
  bool windowManagerRuns() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool runs = check != None &&
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                   &type, &format, &items, &after, &data) == Success &&
                items == 1;
    if (data) XFree(data);
    return runs;
  }
#else
  bool realSize(int*, int*) { return false; }
  bool windowManagerRuns() { return true; }
#endif

  void toggleFullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreenAskedAt_ = SDL_GetTicks();
    redraw();
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  Uint32 fullscreenAskedAt_ = 0;
};

}  // namespace

std::unique_ptr<DisplayBackend> createWindowDisplay(std::string* why) {
  SignalsBlocked blocked;
  // The program's own SIGINT handling stays in charge; SDL must not install handlers of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Without a desktop session SDL would try the console's framebuffer or a Wayland socket of its own
  // guessing; a show with no display to go to runs headless instead.
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("SDL_VIDEODRIVER")) {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
      *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return nullptr;
    }
    if (!set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *why = SDL_GetError();
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow("zelvo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWindowWidth, kWindowHeight, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    *why = SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  return std::make_unique<WindowDisplay>(window, renderer);
}

}  // namespace pc
