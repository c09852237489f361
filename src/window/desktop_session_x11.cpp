// X11 and Wayland desktops announce themselves through the environment. A
// platform chosen explicitly through QT_QPA_PLATFORM (offscreen, vnc) needs
// neither.
#include "window/desktop_session.h"

#include "platform/platform.h"

namespace kessalo {

namespace {

bool is_set(const char* name) {
  auto value = platform::environment(name);
  return value && !value->empty();
}

}  // namespace

bool desktop_session_available() {
  return is_set("QT_QPA_PLATFORM") || is_set("WAYLAND_DISPLAY") || is_set("DISPLAY");
}

}  // namespace kessalo
