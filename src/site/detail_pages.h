// The pages of one log in a language's "logs" folder: the detail page with
// the log card and the two tabs (log rows, successful exposures), and for a
// log of more than 10000 rows its section pages of 10000 rows each and the
// page that shows all sections at once. The detail filter bar and the
// timeline always describe the whole log, also on section pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/row_spill.h"
#include "site/exposure_pages.h"

namespace kessalo {

struct PageOutput;

// A log with more rows than this is cut into section pages.
inline constexpr size_t DETAIL_INLINE_ROW_LIMIT = 10000;
// Rows per section page; the last one holds the rest.
inline constexpr size_t DETAIL_SECTION_ROW_LIMIT = 10000;
// Time buckets of a log's timeline: problem rows that fall into one bucket
// are one event, so a page carries at most this many events (one more for
// rows whose time cannot be read) however many problems the log has.
inline constexpr int64_t TIMELINE_BUCKETS = 500;

struct SectionLink {
  std::string href;        // file name of the section page
  int64_t index = 0;       // from 1
  int64_t start_line = 0;  // line number of its first row
  int64_t end_line = 0;    // line number of its last row
  int64_t count = 0;       // rows in the section
};

// The per-page copy of a report that the site writer prepares for one log
// and language: the report itself (never changed) with the log's rows and
// section pages, dropped once the log's pages are written.
struct DetailLog {
  const Report* report = nullptr;
  LogRows entries;
  LogExposures exposures;  // for the exposures tab and its further pages
  std::vector<SectionLink> section_links;
  std::string all_sections_href;  // set when there are section links
};

// The file name of section page `index` of the log whose detail page is
// `detail_slug`: its base (the slug without a final ".html" in any case),
// "--abschnitt-", the index in at least three digits, ".html".
std::string log_section_href(std::string_view detail_slug, int64_t index);

// A detail page's slug without ".html": what its further pages start with,
// followed by "--".
std::string_view slug_base(std::string_view slug);
// The file name of the all-sections page: the base, "--alle-abschnitte.html".
std::string all_sections_href(std::string_view detail_slug);

// The sections of a log with more than DETAIL_INLINE_ROW_LIMIT rows, in
// order; none for a shorter log. A row without a line number counts by its
// position in the log.
std::vector<SectionLink> section_links_for_report(const LogRows& rows,
                                                  std::string_view detail_slug);

// The per-page copy of `report`: its rows read back (log_rows_for_report)
// with the section links and the all-sections page they call for, and its
// exposures (log_exposures_for).
DetailLog detail_log_for(const Report& report, std::string_view detail_slug);

// Writes the detail page, then its section pages in order, then its
// all-sections page, then the further pages of a long exposure list, in
// each language of `langs` into its folder `out_dir`/<lang>/logs (which
// must exist). Each page is written in every language before the next, and
// rows that read alike in all of them are made into markup once. Returns
// the files, written or left as they were since they held the page already.
// Throws what replace_file throws when a file cannot be written.
std::vector<std::filesystem::path> write_log_pages(const std::filesystem::path& out_dir,
                                                   std::span<const std::string_view> langs,
                                                   const DetailLog& log,
                                                   const std::vector<std::string>& folder_list,
                                                   std::string_view detail_slug);

// The bar of filter buttons above the rows: the three modes, the search
// field, a button per problem category and per frequent heading.
std::string detail_filter_controls(const DetailLog& log, std::string_view lang);

// What the rows tab shows instead of a table: the links to the section
// pages (the all-sections link asks for confirmation first), or, for a log
// whose rows were not captured, the notice that it is too large.
std::string section_link_panel(const DetailLog& log, std::string_view lang);

// The `limit` most frequent row headings with their counts, largest first,
// equal counts in order of first occurrence.
std::vector<std::pair<std::string, int64_t>> heading_filter_counts(const LogRows& rows,
                                                                   size_t limit = 14);

// The report's categories with a count above 0 (names repaired), largest
// count first, equal counts in stored order.
std::vector<std::pair<std::string, int64_t>> problem_category_counts(const Report& report);

// The page's date bounds: full timestamps of the first and last record
// when the log has them, else days.
std::pair<std::string, std::string> report_date_range(const Report& report);

// The timeline events of the problem rows with a timestamp: the span from
// the first to the last of them is cut into TIMELINE_BUCKETS equal buckets,
// and the rows of one bucket become one event, in time order, with `at` and
// `date` from its first row, `until` its last row's timestamp when that
// differs, `errors` the number of rows and `name` the distinct "level
// source" names of its rows (at most three, then "…"). A log with problems
// but no such row (its rows were not captured or cannot be read) gets one
// event with its total instead, placed at its first timestamp when it has
// one, so that it lies inside the page's window. Returned as script data
// (script_data.h).
std::string report_timeline_events(const DetailLog& log);

}  // namespace kessalo
