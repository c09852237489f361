// The text repair and the UTF-8 helpers of base/text.h on arbitrary bytes.
// clean_text gives its input back unless the input holds one of the three
// marks of doubly encoded text, and a repair it returns is valid UTF-8 with
// no more "Ã" and "Â" than the input. append_valid_utf8 must agree with
// ICU's decoder, which replaces each maximal ill-formed subpart by one
// U+FFFD too.
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

#include "base/text.h"
#include "fuzz_support.h"

using namespace kessalo;

namespace {

size_t count_of(std::string_view text, std::string_view needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

size_t mojibake_marks(std::string_view text) {
  return count_of(text, "\xC3\x83") + count_of(text, "\xC3\x82");
}

void check_clean_text(std::string_view input) {
  const std::string cleaned = clean_text(input);
  if (cleaned == input) return;
  fuzz::require(input.find("\xC3\x83") != std::string_view::npos ||
                    input.find("\xC3\x82") != std::string_view::npos ||
                    input.find("\xC3\xA2") != std::string_view::npos,
                "only texts with a mark of double encoding are repaired");
  fuzz::require(is_valid_utf8(cleaned), "a repair is valid UTF-8");
  fuzz::require(mojibake_marks(cleaned) <= mojibake_marks(input),
                "a repair holds no more marks than its input");
}

void check_utf8_helpers(std::string_view input) {
  std::string repaired;
  const bool replaced = append_valid_utf8(repaired, input);
  fuzz::require(replaced == !is_valid_utf8(input), "a replacement is reported for bad bytes only");
  fuzz::require(is_valid_utf8(repaired), "the repaired bytes are valid UTF-8");
  fuzz::require(replaced || repaired == input, "valid text is appended unchanged");

  std::string decoded;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(input.data(), static_cast<int32_t>(input.size())))
      .toUTF8String(decoded);
  fuzz::require(repaired == decoded, "one U+FFFD per maximal ill-formed subpart, as ICU does");

  const size_t length = utf8_length(repaired);
  for (size_t chars : {size_t{0}, size_t{1}, length / 2, length, length + 1}) {
    const std::string_view prefix = utf8_prefix(repaired, chars);
    fuzz::require(std::string_view(repaired).starts_with(prefix) && is_valid_utf8(prefix) &&
                      utf8_length(prefix) == std::min(chars, length),
                  "a prefix holds the characters asked for");
  }
  (void)case_fold(repaired);
  (void)to_lower(repaired);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::bytes_of(data, size);
  check_clean_text(input);
  check_utf8_helpers(input);
  (void)case_fold(input);
  (void)to_lower(input);
  return 0;
}
