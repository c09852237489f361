#include "base/white_space.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kessalo {

namespace {

bool is_white_space(UChar32 c) {
  if (c < 0) return false;
  if (u_charType(c) == U_SPACE_SEPARATOR) return true;
  switch (u_charDirection(c)) {
    case U_WHITE_SPACE_NEUTRAL:
    case U_BLOCK_SEPARATOR:
    case U_SEGMENT_SEPARATOR:
      return true;
    default:
      return false;
  }
}

size_t white_space_prefix(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    int32_t next = offset;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next, length, c);
    if (!is_white_space(c)) break;
    offset = next;
  }
  return static_cast<size_t>(offset);
}

}  // namespace

std::string_view trim_white_space_end(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(text.data(), 0, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return text.substr(0, static_cast<size_t>(end));
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(text.substr(white_space_prefix(text)));
}

}  // namespace kessalo
