// The entry's way into the desktop window, free of Qt types so that the
// command line does not see the toolkit.
#pragma once

#include <string_view>

namespace kessalo {

// What a user is told to run when the program cannot show its window.
inline constexpr std::string_view COMMAND_LINE_HINT =
    "Run a report from the command line instead:\n"
    "  kessalo --cli [--root FOLDER] [--out FOLDER] [--no-subfolders]\n";

// Opens the window and returns 0 when it is closed. Without a graphical
// desktop, or in a build without the window, it explains how to run a
// report from the command line and returns 1. Closing the window while a run goes on ends the process at once with
// status 0; the abandoned run leaves its output folder part-written, which
// the next run tidies.
int run_window();

}  // namespace kessalo
