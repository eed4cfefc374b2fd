// display.cpp: the window backend's stand-in when SDL2 is not built in.
#include "platform/display.h"

namespace pc {

#ifndef ZELVO_HAVE_SDL2
std::unique_ptr<DisplayBackend> createWindowDisplay(std::string* why) {
  *why = "built without SDL2";
  return nullptr;
}
#endif

}  // namespace pc
