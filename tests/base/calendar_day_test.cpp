/*
 * Checks that ISO dates survive the trip to a day and back, and that impossible dates or looser
 * spellings are refused.
 */
#include "base/calendar_day.h"

#include <gtest/gtest.h>

namespace kessalo {
namespace {

TEST(CalendarDay, ReadsRealDatesOfExactlyTheIsoFormAndWritesThemBack) {
  for (const char* day : {"2024-02-29", "1999-12-31", "2026-01-01"}) {
    const auto parsed = parse_iso_day(day);
    ASSERT_TRUE(parsed) << day;
    EXPECT_EQ(iso_day_text(*parsed), day);
  }
  // One day after the Unix epoch counts as 1.
  EXPECT_EQ(parse_iso_day("1970-01-02")->time_since_epoch().count(), 1);
  for (const char* text : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "2024-01-1",
                           "2024-01-01T", "2024/01/01", "-024-01-01", "2024-+1-01", ""}) {
    EXPECT_FALSE(parse_iso_day(text)) << text;
  }
}

}  // namespace
}  // namespace kessalo
