#include "site/exposure_display.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "analysis/image_quality.h"
#include "base/leading_number.h"
#include "base/text.h"
#include "base/white_space.h"

namespace kessalo {

namespace {

// The decimal context of the shown value: 28 significant digits and the
// exponent range of the usual decimal arithmetic defaults. Values of
// magnitude above 10^999999 are shown as written; values far below the
// smallest subnormal become 0.
constexpr int64_t kPrecision = 28;
constexpr int64_t kMaxExponent = 999999;
constexpr int64_t kMinExponent = -999999;
constexpr int64_t kTinyExponent = kMinExponent - kPrecision + 1;
constexpr int64_t kTopExponent = kMaxExponent - kPrecision + 1;

// Rounds the coefficient `digits` x 10^`exponent` to `keep` leading digits,
// half to even. Returns false when rounding up carries the value beyond the
// largest exponent.
bool round_half_even(std::string& digits, int64_t& exponent, int64_t keep, int64_t new_exponent) {
  const auto kept = static_cast<size_t>(keep);
  const std::string_view dropped = std::string_view(digits).substr(kept);
  bool up = dropped[0] > '5';
  if (dropped[0] == '5') {
    const bool beyond_half = dropped.find_first_not_of('0', 1) != std::string_view::npos;
    const bool odd = kept > 0 && (digits[kept - 1] - '0') % 2 == 1;
    up = beyond_half || odd;
  }
  digits.resize(kept);
  exponent = new_exponent;
  if (!up) return true;
  size_t pos = digits.size();
  while (pos > 0 && digits[pos - 1] == '9') digits[--pos] = '0';
  if (pos == 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[pos - 1];
  }
  if (static_cast<int64_t>(digits.size()) > kPrecision) {
    digits.pop_back();  // a carry of 99...9 + 1: the dropped digit is 0
    ++exponent;
    if (exponent > kTopExponent) return false;
  }
  return true;
}

// The plain positional text of the number, or nothing when it lies beyond
// the exponent range.
std::optional<std::string> normalised_number(const LeadingNumber& number) {
  std::string digits;
  digits.reserve(number.integer_digits.size() + number.fraction_digits.size());
  digits.append(number.integer_digits);
  digits.append(number.fraction_digits);
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";  // also "-0"
  digits.erase(0, first);
  int64_t exponent = number.exponent - static_cast<int64_t>(number.fraction_digits.size());

  const auto length = static_cast<int64_t>(digits.size());
  const int64_t adjusted = exponent + length - 1;
  if (adjusted > kMaxExponent) return std::nullopt;
  const int64_t smallest_exponent = std::max(adjusted + 1 - kPrecision, kTinyExponent);
  if (exponent < smallest_exponent) {
    const int64_t keep = length + exponent - smallest_exponent;
    if (keep < 0) return "0";  // far below the smallest subnormal
    if (!round_half_even(digits, exponent, keep, smallest_exponent)) return std::nullopt;
    if (digits.empty()) return "0";
  }
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }

  std::string text = number.negative ? "-" : "";
  const auto count = static_cast<int64_t>(digits.size());
  if (exponent >= 0) {
    text += digits;
    text.append(static_cast<size_t>(exponent), '0');
  } else if (const int64_t point = count + exponent; point > 0) {
    text.append(digits, 0, static_cast<size_t>(point));
    text += '.';
    text.append(digits, static_cast<size_t>(point));
  } else {
    text += "0.";
    text.append(static_cast<size_t>(-point), '0');
    text += digits;
  }
  return text;
}

}  // namespace

std::string format_exposure_value(std::string_view value) {
  const std::optional<LeadingNumber> number = leading_number(value);
  std::optional<std::string> shown;
  if (number) shown = normalised_number(*number);
  const std::string written(trim_white_space(clean_text(value)));
  if (!shown) return written;
  if (shown->size() > EXPOSURE_NUMBER_SHOWN_CHARS) {
    // 1e308 would be written out in 309 digits, 1e999999 in a million.
    if (utf8_length(written) <= EXPOSURE_NUMBER_SHOWN_CHARS) return written;
    return std::string(utf8_prefix(written, EXPOSURE_NUMBER_SHOWN_CHARS)) + "\u2026";
  }
  shown->append(number->rest);
  return std::move(*shown);
}

std::string path_break_html(std::string_view path) {
  std::string out;
  append_path_break_html(out, path);
  return out;
}

void append_path_break_html(std::string& out, std::string_view path) {
  const size_t start = out.size();
  append_html_escape(out, path);
  // Escaping never makes a backslash, so the breaks go in after it.
  const size_t breaks =
      static_cast<size_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\\'));
  if (breaks == 0) return;
  constexpr std::string_view kBreak = "<wbr>";
  size_t read = out.size();
  out.resize(out.size() + breaks * kBreak.size());
  size_t write = out.size();
  while (read > start) {
    const char c = out[--read];
    if (c == '\\') {
      write -= kBreak.size();
      out.replace(write, kBreak.size(), kBreak);
    }
    out[--write] = c;
  }
}

std::string format_hfr_value(std::string_view value) {
  const std::optional<double> hfr = hfr_value(value);
  return hfr ? fmt::format("{:.2f}", *hfr) : std::string();
}

std::string format_star_count(std::string_view value) {
  const std::optional<int32_t> stars = star_count(value);
  return stars ? std::to_string(*stars) : std::string();
}

}  // namespace kessalo
