// Calendar days written as YYYY-MM-DD, the form of the logs' timestamps and
// of every day the pages show or filter by.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kessalo {

// The day `text` names: exactly ten characters YYYY-MM-DD of a real date
// ("2024-02-30" is none).
std::optional<std::chrono::sys_days> parse_iso_day(std::string_view text);

// `day` as YYYY-MM-DD.
std::string iso_day_text(std::chrono::sys_days day);

}  // namespace kessalo
