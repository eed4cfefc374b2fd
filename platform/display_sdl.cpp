// display_sdl.cpp: the SDL2 window backend: the screen image scaled to a 4:3 picture (nearest
// neighbour, letterboxed in a resizable window), Alt+Enter and F11 for fullscreen, and Control-C,
// Control-Break or closing the window reported as an interrupt request.
//
// Every SDL call runs on the main thread with all signals blocked, so that threads SDL or its drivers
// start never take the process's signals and no signal handler runs in the middle of an SDL call.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#include "platform/display.h"
#include "platform/signals_blocked.h"

namespace pc {

namespace {

constexpr int kLogicalWidth = 640;  // the 4:3 picture every mode is scaled to
constexpr int kLogicalHeight = 480;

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
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void toggleFullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw();
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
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
                                        kLogicalWidth, kLogicalHeight, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    *why = SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_RenderSetLogicalSize(renderer, kLogicalWidth, kLogicalHeight);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  return std::make_unique<WindowDisplay>(window, renderer);
}

}  // namespace pc
