// The leading decimal number of a value as written, such as an exposure time
// ("300s", "300.00s" and "300" all lead with 300). The pages show exposure
// times by this rule and the integration summaries add them up by it, so
// that a time is either shown as a number and counted, or neither.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kessalo {

// A number read from the start of a text, kept as its decimal digits.
struct LeadingNumber {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
  int64_t exponent = 0;  // held at +-10^18 when written larger
  std::string rest;      // what follows the number, such as a unit
};

// The leading number of `value`: the text repaired with clean_text and
// trimmed of white space, then [+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)? at its
// start, followed by a rest that stays on the number's line (an "e" without
// exponent digits belongs to the rest). None for any other text.
std::optional<LeadingNumber> leading_number(std::string_view value);

// The number as the nearest double; none when it lies beyond the range of
// double (or so close to zero that it underflows).
std::optional<double> number_value(const LeadingNumber& number);

}  // namespace kessalo
