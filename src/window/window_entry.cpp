#include "window/window_entry.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <fmt/format.h>

#include "window/desktop_session.h"
#include "window/reporter_gui.h"

namespace kessalo {

int run_window() {
  if (!desktop_session_available()) {
    fmt::print(stderr,
               "kessalo: the window needs a graphical desktop, and none was found "
               "(neither DISPLAY nor WAYLAND_DISPLAY is set).\n{}",
               COMMAND_LINE_HINT);
    return 1;
  }
  // Qt keeps argc and argv for the application's lifetime. The window takes
  // no options of its own, so the toolkit sees only the program name.
  static int argc = 1;
  static char program_name[] = "kessalo";
  static char* argv[] = {program_name, nullptr};
  QApplication app(argc, argv);
  ReporterGui window;
  window.run();
  if (window.run_in_progress()) {
    // The run is abandoned. Destroying the window would wait for the
    // worker, and leaving main would tear down what the worker still uses,
    // so the process ends here.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace kessalo
