// The window entry of a build without Qt (KESSALO_WITH_WINDOW off), such
// as the sanitizers' one: the command line is all it has.
#include "window/window_entry.h"

#include <cstdio>

#include <fmt/format.h>

namespace kessalo {

int run_window() {
  fmt::print(stderr, "kessalo: this build has no window.\n{}", COMMAND_LINE_HINT);
  return 1;
}

}  // namespace kessalo
