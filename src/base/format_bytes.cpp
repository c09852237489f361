/*
 * Divides by 1024 until the value is below it or the units run out: 1536 takes one step and gives
 * "1.5 KB".
 */
#include "base/format_bytes.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace kessalo {

std::string format_bytes(int64_t size) {
  static constexpr std::array<std::string_view, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(size);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return fmt::format("{} B", size);
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

}  // namespace kessalo
