/*
 * Formats a time as local text, after converting a file time to the system clock and whole
 * seconds.
 */
#include "base/local_time.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/platform.h"

namespace kessalo {

std::string local_timestamp(std::time_t seconds) {
  const std::tm local = platform::local_time(seconds);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "2024-01".
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

std::string file_mtime_text(std::filesystem::file_time_type written) {
  const auto system = std::chrono::file_clock::to_sys(written);
  // floor rounds down before 1970 as well, where a plain cast would round towards zero.
  return local_timestamp(std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(system)));
}

}  // namespace kessalo
