/*
 * Trims by decoding one character at a time from either end until one is not white space. The
 * results are views into the caller's text, so that text must outlive them.
 */
#include "base/white_space.h"

#include <utf8proc.h>

#include "base/text.h"

namespace kessalo {

namespace {

bool is_white_space(int32_t c) {
  // Ill-formed bytes decode to -1 and count as text, so trimming stops at them.
  if (c < 0) return false;
  const utf8proc_property_t* property = utf8proc_get_property(c);
  if (property->category == UTF8PROC_CATEGORY_ZS) return true;
  switch (property->bidi_class) {
    case UTF8PROC_BIDI_CLASS_WS:
    case UTF8PROC_BIDI_CLASS_B:
    case UTF8PROC_BIDI_CLASS_S:
      return true;
    default:
      return false;
  }
}

size_t white_space_prefix(std::string_view text) {
  size_t offset = 0;
  while (offset < text.size()) {
    const Utf8Char c = utf8_char_at(text, offset);
    if (!is_white_space(c.code_point)) break;
    offset += c.length;
  }
  return offset;
}

}  // namespace

std::string_view trim_white_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const Utf8Char c = utf8_char_before(text, end);
    if (!is_white_space(c.code_point)) break;
    end -= c.length;
  }
  return text.substr(0, end);
}

// Text of nothing but white space gives a prefix of text.size(), where substr still yields an
// empty view.
std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(text.substr(white_space_prefix(text)));
}

}  // namespace kessalo
