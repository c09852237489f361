#include "base/white_space.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

// White space is Zs plus the bidirectional separators; invisible format
// characters and broken bytes are not, and trimming stops at them.
TEST(WhiteSpace, TrimsSpaceSeparatorsAndBidiSeparators) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
    std::string_view trimmed_end;
  };
  const Case cases[] = {
      {" \t x \r\n", "x", " \t x"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x"},                // no-break, ideographic
      {"\x1Cx\x1F", "x", "\x1Cx"},                                // information separators
      {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x", "\xC2\x85x"},    // next line, line/paragraph
      {"\x0Bx\x0C", "x", "\x0Bx"},                                // vertical tab, form feed
      {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF",
       "\xE2\x80\x8Bx\xEF\xBB\xBF"},                              // zero width space, BOM
      {" x \xC2", "x \xC2", " x \xC2"},                             // broken byte at the end
      {"\x80 x", "\x80 x", "\x80 x"},
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << "text: " << c.text;
    EXPECT_EQ(trim_white_space_end(c.text), c.trimmed_end) << "text: " << c.text;
  }
}

}  // namespace
}  // namespace kessalo
