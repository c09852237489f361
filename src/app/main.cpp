// The executable: hands the command line to the program's entry. Failures
// that end the run leave here with status 1 and their message.
#include <cstdio>
#include <exception>
#include <string>

#include "app/command_line.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  try {
    return kessalo::run_main(kessalo::platform::command_line_arguments(argc, argv));
  } catch (const std::exception& error) {
    kessalo::platform::write_text(stderr, std::string("kessalo: ") + error.what() + "\n");
    return 1;
  }
}
