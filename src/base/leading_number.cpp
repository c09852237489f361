/*
 * Splits a text into a leading decimal number and its rest in one pass from left to right, and
 * turns the kept digits into a double on request. leading_number moves `pos` over sign, integer
 * digits, fraction and exponent, copying the digits as written. number_value joins the parts into
 * one text again and leaves rounding and the range check to std::from_chars.
 */
#include "base/leading_number.h"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "base/white_space.h"

namespace kessalo {

namespace {

// Exponents are read up to here; anything larger is out of every range.
constexpr int64_t kExponentCap = 1'000'000'000'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t digit_run(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - from;
}

// The check after each digit keeps the value below 10^16, so int64_t cannot overflow however many
// digits follow.
int64_t capped_exponent(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value >= kExponentCap) return kExponentCap;
  }
  return value;
}

}  // namespace

std::optional<LeadingNumber> leading_number(std::string_view value) {
  const std::string cleaned = clean_text(value);
  const std::string_view text = trim_white_space(cleaned);
  LeadingNumber number;
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    number.negative = text[pos] == '-';
    ++pos;
  }
  const size_t integer_length = digit_run(text, pos);
  number.integer_digits = text.substr(pos, integer_length);
  pos += integer_length;
  if (pos < text.size() && text[pos] == '.') {
    const size_t fraction_length = digit_run(text, pos + 1);
    // A lone point is no number, but "5." and ".5" both are, with one side left empty.
    if (integer_length == 0 && fraction_length == 0) return std::nullopt;
    number.fraction_digits = text.substr(pos + 1, fraction_length);
    pos += 1 + fraction_length;
  } else if (integer_length == 0) {
    return std::nullopt;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t exponent_pos = pos + 1;
    bool negative_exponent = false;
    if (exponent_pos < text.size() && (text[exponent_pos] == '+' || text[exponent_pos] == '-')) {
      negative_exponent = text[exponent_pos] == '-';
      ++exponent_pos;
    }
    // Without digits the "e" belongs to the rest, as in "5eV".
    if (const size_t exponent_length = digit_run(text, exponent_pos); exponent_length > 0) {
      const int64_t exponent = capped_exponent(text.substr(exponent_pos, exponent_length));
      number.exponent = negative_exponent ? -exponent : exponent;
      pos = exponent_pos + exponent_length;
    }
  }
  // For "1.5e-3 s" the digits are "1" and "5", the exponent is -3 and the rest is " s", its blank
  // kept.
  const std::string_view rest = text.substr(pos);
  // A text spanning lines is not a value with a unit.
  if (rest.find('\n') != std::string_view::npos) return std::nullopt;
  number.rest = rest;
  return number;
}

std::optional<double> number_value(const LeadingNumber& number) {
  // An empty side becomes "0": ".5" is read as "0.5e0" and "300s" as "300.0e0".
  const std::string text =
      fmt::format("{}{}.{}e{}", number.negative ? "-" : "",
                  number.integer_digits.empty() ? "0" : number.integer_digits,
                  number.fraction_digits.empty() ? "0" : number.fraction_digits, number.exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace kessalo
