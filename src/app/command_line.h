// The program's entry: reads the command line and goes to exactly one of a
// preview request, a report run on the command line, or the window.
#pragma once

#include <string>
#include <vector>

namespace kessalo {

// Runs the program for `args` (without the program name) and returns the
// process exit status: 0 done, 1 failure, 2 no logs or a malformed command
// line, 3 preview failed.
int run_main(const std::vector<std::string>& args);

}  // namespace kessalo
