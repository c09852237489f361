// The shown form of an exposure time on arbitrary text. Where the repaired,
// trimmed text starts with a decimal number that a double can hold, the
// number must come out as plain digits (no sign but "-", no exponent, no
// needless zeros, at most 28 significant digits) of the same value, followed
// by the unchanged rest; any other text must come back as it was.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "fuzz_support.h"
#include "site/exposure_display.h"
#include "base/white_space.h"

using namespace kessalo;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view unsigned_part(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return text;
}

bool starts_with_decimal(std::string_view text) {
  text = unsigned_part(text);
  if (!text.empty() && is_digit(text[0])) return true;
  return text.size() > 1 && text[0] == '.' && is_digit(text[1]);
}

// strtod reads "0x..." as one hexadecimal number, the display as a 0 with a
// rest; such texts are left to the other checks.
bool starts_with_hexadecimal(std::string_view text) {
  text = unsigned_part(text);
  return text.starts_with("0x") || text.starts_with("0X");
}

// -?D+(.D*[1-9])? without leading zeros, at most 28 significant digits,
// "0" for zero.
bool is_plain_number(std::string_view number) {
  if (number == "0") return true;
  if (number.starts_with('-')) number.remove_prefix(1);
  const size_t point = number.find('.');
  const std::string_view integer = number.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  if (integer.empty() || (integer.size() > 1 && integer[0] == '0')) return false;
  if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')) {
    return false;
  }
  std::string digits = std::string(integer) + std::string(fraction);
  for (char c : digits) {
    if (!is_digit(c)) return false;
  }
  digits.erase(0, digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);
  return !digits.empty() && digits.size() <= 28;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value = fuzz::bytes_of(data, size);
  const std::string shown = format_exposure_value(value);
  const std::string cleaned = clean_text(value);
  const std::string text(trim_white_space(cleaned));
  if (starts_with_hexadecimal(text)) return 0;
  if (!starts_with_decimal(text)) {
    fuzz::require(shown == text, "a text without a leading number stays as it is");
    return 0;
  }

  char* end = nullptr;
  const double written = std::strtod(text.c_str(), &end);
  const std::string_view rest = std::string_view(text).substr(static_cast<size_t>(end - text.c_str()));
  if (!std::isfinite(written)) return 0;
  if (rest.find('\n') != std::string_view::npos) {
    fuzz::require(shown == text, "a value whose rest spans lines stays as it is");
    return 0;
  }
  fuzz::require(shown.size() > rest.size() && shown.ends_with(rest), "the rest is kept");
  const std::string number = shown.substr(0, shown.size() - rest.size());
  fuzz::require(is_plain_number(number), "the number is written in plain digits");
  const double read_back = std::strtod(number.c_str(), nullptr);
  if (std::fabs(written) >= DBL_MIN) {
    fuzz::require(std::fabs(read_back - written) <= 1e-12 * std::fabs(written),
                  "the shown number has the value written");
  }
  return 0;
}
