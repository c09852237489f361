/*
 * Checks the text of byte counts, scaled in steps of 1024 with TB as the largest unit, even for
 * 4096.0.
 */
#include "base/format_bytes.h"

#include <gtest/gtest.h>

namespace kessalo {
namespace {

TEST(FormatBytes, UnitsAndRounding) {
  struct Case {
    int64_t size;
    std::string_view text;
  };
  // 1048575 stays in KB because the unit is chosen before rounding.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1280, "1.2 KB"},  // a tie goes to the even digit
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {26214400, "25.0 MB"},
      {int64_t(1) << 40, "1.0 TB"},
      {int64_t(1) << 52, "4096.0 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_bytes(c.size), c.text) << c.size;
}

}  // namespace
}  // namespace kessalo
