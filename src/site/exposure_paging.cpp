#include "site/exposure_paging.h"

#include <utility>

namespace kessalo {

namespace {

void widen(ExposurePageSpan& page, std::string_view day) {
  if (day.empty()) return;
  if (page.first_day.empty() || day < page.first_day) page.first_day = day;
  if (page.last_day.empty() || day > page.last_day) page.last_day = day;
}

// Moves the latest day's rows into the open page.
void close_day(ExposurePaging& paging) {
  if (paging.day_rows == 0) return;
  paging.open.count += paging.day_rows;
  widen(paging.open, paging.day);
  paging.day_rows = 0;
}

void close_page(ExposurePaging& paging) {
  paging.pages.push_back(std::exchange(paging.open, ExposurePageSpan{}));
}

}  // namespace

void add_exposure_page_row(ExposurePaging& paging, std::string_view day) {
  if (paging.day_rows > 0 && day != paging.day) close_day(paging);
  if (paging.open.count + paging.day_rows >= paging.row_limit) {
    // The page is full. Its latest day moves on to the next page whole
    // unless the page would then be less than half full; a day of more
    // rows than that is split.
    if (paging.open.count * 2 < paging.row_limit) close_day(paging);
    close_page(paging);
  }
  if (paging.day_rows == 0) paging.day = day;
  ++paging.day_rows;
}

std::vector<ExposurePageSpan> finish_exposure_paging(ExposurePaging&& paging) {
  close_day(paging);
  if (paging.open.count > 0 || paging.pages.empty()) close_page(paging);
  return std::move(paging.pages);
}

ExposurePageSpan exposure_pages_range(const std::vector<ExposurePageSpan>& pages) {
  ExposurePageSpan range;
  for (const ExposurePageSpan& page : pages) {
    range.count += page.count;
    widen(range, page.first_day);
    widen(range, page.last_day);
  }
  return range;
}

}  // namespace kessalo
