// Times the program stamps: local time as YYYY-MM-DDTHH:MM:SS, the fraction
// of the second cut off.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace kessalo {

std::string local_timestamp(std::time_t seconds);

// A file's modification time as a local timestamp.
std::string file_mtime_text(std::filesystem::file_time_type written);

}  // namespace kessalo
