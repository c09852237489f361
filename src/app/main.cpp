// The executable: hands the command line to the program's entry. Failures
// that end the run leave here with status 1 and their message.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  try {
    return kessalo::run_main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "kessalo: " << error.what() << "\n";
    return 1;
  }
}
