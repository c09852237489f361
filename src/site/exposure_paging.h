// How a long list of exposure rows is spread over several pages. A page of
// tens of thousands of table rows takes a browser longer to open than a
// user waits, so the exposures page and the exposures tab of a detail page
// show at most EXPOSURE_PAGE_ROW_LIMIT rows and put the rest on further
// pages of the same design. Pages end between two exposure days where that
// leaves them at least half full, so that a day's images stay together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kessalo {

// The most exposure rows one page shows; a list of at most this many rows
// is one page, as it always was. Chosen by timing headless Chromium (see
// docs/performance.md).
inline constexpr size_t EXPOSURE_PAGE_ROW_LIMIT = 10000;

// One page of a list: how many rows it takes, in list order, and the first
// and last of their days (empty when none of its rows has a day).
struct ExposurePageSpan {
  size_t count = 0;
  std::string first_day;
  std::string last_day;
};

// The pages of a list in the making: rows are added one at a time, by day.
struct ExposurePaging {
  size_t row_limit = EXPOSURE_PAGE_ROW_LIMIT;
  std::vector<ExposurePageSpan> pages;  // finished pages
  ExposurePageSpan open;                // rows of the open page before the current day
  std::string day;                      // day of the latest rows
  size_t day_rows = 0;                  // how many of them are not yet in `open`
};

// Adds the next row of the list, whose day is `day` (empty for a row
// without one).
void add_exposure_page_row(ExposurePaging& paging, std::string_view day);

// The pages of all rows added, in list order; one empty page when there
// were none.
std::vector<ExposurePageSpan> finish_exposure_paging(ExposurePaging&& paging);

// The days of all pages together: the smallest first day and the largest
// last day (empty when no page has a day).
ExposurePageSpan exposure_pages_range(const std::vector<ExposurePageSpan>& pages);

}  // namespace kessalo
