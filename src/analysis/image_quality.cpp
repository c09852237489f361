/*
 * Turns logged texts into numbers, whole or not at all: leftover characters give nullopt.
 */
#include "analysis/image_quality.h"

#include <algorithm>
#include <charconv>

namespace kessalo {

std::optional<double> hfr_value(std::string_view text) {
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Negated so that NaN, which fails both comparisons, is refused too.
  if (error != std::errc() || end != text.data() + text.size() || !(number > 0) ||
      !(number < HFR_LIMIT)) {
    return std::nullopt;
  }
  return number;
}

std::optional<int32_t> star_count(std::string_view text) {
  // Nine digits at most fit int32_t, so the parse below cannot fail.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int32_t count = 0;
  std::from_chars(text.data(), text.data() + text.size(), count);
  return count;
}

}  // namespace kessalo
