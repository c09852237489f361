/*
 * Converts between YYYY-MM-DD text and a day count. Parsing checks the shape, then the digits,
 * then the calendar, and gives nothing at the first check that fails.
 */
#include "base/calendar_day.h"

#include <fmt/format.h>

namespace kessalo {

std::optional<std::chrono::sys_days> parse_iso_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int values[3] = {};
  const std::string_view parts[3] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2)};
  for (int i = 0; i < 3; ++i) {
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return std::nullopt;
      values[i] = values[i] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year(values[0]),
                                         std::chrono::month(static_cast<unsigned>(values[1])),
                                         std::chrono::day(static_cast<unsigned>(values[2]))};
  // This must come before the conversion: sys_days would carry a surplus day over, turning
  // 2023-02-29 into 2023-03-01 instead of refusing it.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

std::string iso_day_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

}  // namespace kessalo
