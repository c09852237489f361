/*
 * Renders lists of exposure records as HTML tables and spreads long lists over numbered pages. A
 * single log's records stay in memory: log_exposures_for gathers and pages them,
 * append_exposure_section shows the first page's rows, and write_log_exposure_pages writes the
 * rest. The list over all logs goes through disk instead: exposure_listing writes run files and
 * computes the pages from one merged pass, then write_exposures_pages opens the merge again and
 * hands out its rows page by page. Both routes share the same row and table code, which pulls
 * records from a callback until it gets null. Page counts computed in the first step cut the list
 * in the later ones, so both must see the rows in the same order.
 */
#include "site/exposure_pages.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "analysis/exposure_spill.h"
#include "base/text.h"
#include "report/spill_folder.h"
#include "report/integration.h"
#include "report/report_figures.h"
#include "site/detail_pages.h"
#include "site/exposure_display.h"
#include "site/exposure_runs.h"
#include "site/integration_section.h"
#include "site/page_frame.h"
#include "site/page_output.h"
#include "site/page_parts.h"
#include "site/site_figures.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

// Must equal the number of keys in exposure_table_header and of cells written by
// append_exposure_row; it is the colspan of the row shown for an empty table.
constexpr int kExposureColumns = 13;
// is_exposures_page cuts the last five characters off this name, so it has to keep its ".html"
// ending.
constexpr std::string_view kExposuresPage = "belichtungen.html";
// Used both to build the names of further pages and to recognise them in is_exposures_page.
constexpr std::string_view kPageContinuation = "--seite-";
constexpr std::string_view kLogContinuation = "--belichtungen-";

std::string head_cells(std::string_view lang, std::initializer_list<UiKey> keys) {
  const UiTexts t = ui_texts(lang);
  std::string row = "<tr>";
  for (UiKey key : keys) fmt::format_to(Out(row), "<th>{}</th>", html_escape(t(key)));
  row += "</tr>";
  return row;
}

void append_empty_row(std::string& out, int columns, std::string_view lang) {
  fmt::format_to(Out(out), "<tr><td colspan=\"{}\">{}</td></tr>\n", columns,
                 html_escape(ui_texts(lang)(UiKey::no_findings)));
}

// The view points into the record's timestamp, so it may be used only while that record lives
// unchanged. An empty timestamp gives an empty day.
std::string_view day_of(const ExposureRecord& item) { return utf8_prefix(item.timestamp, 10); }

// Row markup is appended piece by piece: these tables run to tens of
// thousands of rows, and formatting each row through temporaries showed.
void append_exposure_row(std::string& out, const ExposureRecord& item, std::string_view lang,
                         std::string& date) {
  using namespace std::string_view_literals;
  // `date` is a scratch buffer lent by the caller: whatever it held is lost, but its capacity is
  // reused from row to row. The day is escaped once here and then written three times, as filter
  // value, sort key and cell text.
  date.clear();
  append_html_escape(date, day_of(item));
  out += R"(<tr class="filter-row" data-search-row data-date=")"sv;
  out += date;
  out += R"("><td class="nowrap" data-sort=")"sv;
  out += date;
  out += R"(">)"sv;
  out += date;
  out += R"(</td><td data-sort=")"sv;
  // The escaped time is written straight into the sort attribute, and its place is remembered as
  // offsets so that the visible text can be copied from there without escaping it twice.
  const size_t time_start = out.size();
  append_html_escape(out, time_value_from_ts(item.timestamp));
  const size_t time_end = out.size();
  out += R"("><span title=")"sv;
  append_html_escape(out, item.timestamp);
  out += R"(">)"sv;
  // Copies from `out` to its own end by position. A pointer or view taken earlier could dangle,
  // because the appends in between may have reallocated the string.
  out.append(out, time_start, time_end - time_start);
  out += "</span></td><td>"sv;
  append_html_escape(out, item.frame_type);
  out += "</td><td>"sv;
  append_html_escape(out, format_exposure_value(item.exposure));
  out += "</td>"sv;
  // These four cells follow the order filter, gain, offset, bin of the head row; changing one
  // order needs the same change in exposure_table_header.
  for (const std::string* value : {&item.filter_name, &item.gain, &item.offset, &item.binning}) {
    out += "<td>"sv;
    append_html_escape(out, *value);
    out += "</td>"sv;
  }
  out += R"(<td class="num">)"sv;
  append_html_escape(out, item.width);
  out += R"(</td><td class="num">)"sv;
  append_html_escape(out, item.height);
  out += R"(</td><td class="num">)"sv;
  // Needs no escaping, as the result is either a number with two decimals or empty text.
  out += format_hfr_value(item.hfr);
  out += R"(</td><td class="num">)"sv;
  out += format_star_count(item.stars);
  out += R"(</td><td class="path">)"sv;
  append_path_break_html(out, item.path);
  // The note appears from two messages on; a count of 0 or 1 leaves the path alone in its cell.
  // Any language other than "en" gets the German word.
  if (item.message_count > 1) {
    out += R"(<br><span class="small">)"sv;
    out += fmt::format_int(item.message_count).str();
    out += lang == "en" ? " messages</span>"sv : " Meldungen</span>"sv;
  }
  out += "</td></tr>\n"sv;
}

// Opened by append_table_start and again at each group boundary, so exactly one group is open
// while rows are appended.
constexpr std::string_view kRowGroupStart = "<tbody class=\"row-group\">\n";

void append_table_start(PageOutput& out, std::string_view lang) {
  fmt::format_to(Out(out.text),
                 "<div class=\"table-wrap\"><table class=\"sortable exposure-table\"><thead>{}"
                 "</thead>{}",
                 exposure_table_header(lang), kRowGroupStart);
}

// Closes the last open row group as well as the table, so it must follow append_table_start even
// when no row was written.
void append_table_end(PageOutput& out) { out.text += "</tbody></table></div>"; }

// The exposure table of the rows that `next` hands out until it gives null,
// EXPOSURE_ROW_GROUP_ROWS rows to a group.
template <typename Next>
void append_exposure_table(PageOutput& out, std::string_view lang, Next next) {
  append_table_start(out, lang);
  size_t rows = 0;
  std::string date;
  // A record is rendered completely before next() is called again, so the pointer has to stay
  // valid for just one step.
  while (const ExposureRecord* item = next()) {
    // The boundary is checked before a row and not after it, so a table never ends in an empty
    // group: 200 rows give one group, and row 201 closes it and opens the second.
    if (rows > 0 && rows % EXPOSURE_ROW_GROUP_ROWS == 0) {
      out.text += "</tbody>";
      out.text += kRowGroupStart;
    }
    append_exposure_row(out.text, *item, lang, date);
    // Comes between rows, never within one, because append_exposure_row copies from the text by
    // offsets that have to hold until the row is done.
    flush_when_full(out);
    ++rows;
  }
  // Goes into the group that append_table_start opened, which is still empty at this point.
  if (rows == 0) append_empty_row(out.text, kExposureColumns, lang);
  append_table_end(out);
}

// The exposure table of `items`.
void append_exposure_table(PageOutput& out, std::string_view lang,
                           std::span<const ExposureRecord> items) {
  auto it = items.begin();
  // The lambda refers to the local iterator, which is fine as the table is finished before this
  // function returns. `&*it++` gives the address of the current record and then steps on.
  append_exposure_table(out, lang, [&]() -> const ExposureRecord* {
    return it == items.end() ? nullptr : &*it++;
  });
}

std::string summary_table(std::span<const LogExposureSummary> logs, std::string_view lang,
                          bool single) {
  const UiTexts t = ui_texts(lang);
  std::string table;
  fmt::format_to(Out(table),
                 "<section class=\"exposure-log-summary\"><h3>{}</h3><div class=\"table-wrap\">"
                 "<table class=\"sortable\"><thead>{}</thead><tbody>\n",
                 html_escape(t(single ? UiKey::log_file : UiKey::shown_logs)),
                 head_cells(lang, {UiKey::log_file, UiKey::exposure_count, UiKey::first_image,
                                   UiKey::last_image}));
  bool any = false;
  for (const LogExposureSummary& log : logs) {
    // Logs without exposures get no row here although they are in the listing, where their
    // integration data is still merged. If all are skipped, `any` stays false and the empty row is
    // shown.
    if (log.count == 0) continue;
    any = true;
    const Report& report = *log.report;
    // The label falls back from the path to the relative path and then to the last component of
    // the report's id, so the link text is not left blank while one of them has a value.
    std::string label = report.path;
    if (label.empty()) label = report.relpath;
    if (label.empty()) label = std::string(last_path_component(report_id(report)));
    const std::string first_day = html_escape(log.first_day);
    const std::string last_day = html_escape(log.last_day);
    // The numbered placeholders reuse arguments: {0}, the first day, is the row's filter date as
    // well as its sort key and text, so the last day plays no part in data-date.
    fmt::format_to(Out(table),
                   R"(<tr class="filter-row" data-search-row data-date="{0}">)"
                   R"(<td class="path">{1}</td><td class="num" data-sort="{2}">{2}</td>)"
                   R"(<td class="nowrap" data-sort="{0}">{0}</td>)"
                   R"(<td class="nowrap" data-sort="{3}">{3}</td></tr>)"
                   "\n",
                   first_day, source_log_link(report, "../", label), log.count, last_day);
  }
  // The 4 matches the four column heads passed to head_cells above.
  if (!any) append_empty_row(table, 4, lang);
  table += "</tbody></table></div></section>";
  return table;
}

std::string exposures_help(std::string_view lang) {
  return fmt::format(R"(<p class="table-help exposure-help">{}</p>)",
                     html_escape(ui_texts(lang)(UiKey::exposures_help)));
}

// The links to every page of a long list with their days and row counts;
// the page showing it is marked.
std::string page_list(const std::vector<ExposurePageSpan>& pages,
                      const std::vector<std::string>& hrefs, size_t shown, std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  std::string panel;
  fmt::format_to(Out(panel),
                 R"(<section class="panel exposure-pages"><h3>{}</h3><p class="table-help">{}</p>)"
                 R"(<div class="section-links">)",
                 html_escape(t(UiKey::exposure_pages)), html_escape(t(UiKey::exposure_pages_help)));
  // `hrefs` is indexed in step with `pages` and must be at least as long; exposure_page_hrefs
  // called with the page count ensures that.
  for (size_t i = 0; i < pages.size(); ++i) {
    const ExposurePageSpan& page = pages[i];
    // A page within one day shows that day once. A page without any day shows neither the range
    // nor the colon before it.
    std::string days = page.first_day;
    if (page.last_day != page.first_day) days += " - " + page.last_day;
    // With i = 1, days 2024-03-01 and 2024-03-02 and a count of 500, the link text is the page
    // word followed by "2: 2024-03-01 - 2024-03-02 (500", the count's label and a closing bracket.
    fmt::format_to(Out(panel), R"(<a href="{}"{}>{} {}{}{} ({} {})</a>)", html_escape(hrefs[i]),
                   i == shown ? R"( class="section-all" aria-current="page")" : "",
                   html_escape(t(UiKey::page)), i + 1, days.empty() ? "" : ": ",
                   html_escape(days), page.count, html_escape(t(UiKey::exposure_count)));
  }
  panel += "</div></section>";
  return panel;
}

// What a view shows above its first table: the log summary, the help texts,
// the database note and, for a long list, its pages. A section about the
// whole list belongs here too.
void append_sections_above_table(PageOutput& out, std::string_view lang, std::string_view summary,
                                 const std::vector<ExposurePageSpan>& pages,
                                 const std::vector<std::string>& hrefs) {
  fmt::format_to(Out(out.text), "{}\n{}\n{}\n", summary, exposures_help(lang),
                 exposure_database_note(lang));
  // A list of one page needs no page links. The marked page is index 0, since this function serves
  // the view holding the first page; write_further_page adds its own list.
  if (pages.size() > 1) fmt::format_to(Out(out.text), "{}\n", page_list(pages, hrefs, 0, lang));
}

// A further page of a long list: the search box, the list of pages and the
// page's rows, with the date filter over its own days.
template <typename Next>
void write_further_page(const std::filesystem::path& file, PageFrame frame,
                        const std::vector<ExposurePageSpan>& pages,
                        const std::vector<std::string>& hrefs, size_t index,
                        const std::pair<std::string, std::string>& fallback, Next next) {
  const UiTexts t = ui_texts(frame.lang);
  const ExposurePageSpan& page = pages[index];
  // Each bound falls back on its own when the page has no dated row, so that the date filter still
  // gets a range.
  const std::string first_day =
      page.first_day.empty() ? std::string(utf8_prefix(fallback.first, 10)) : page.first_day;
  const std::string last_day =
      page.last_day.empty() ? std::string(utf8_prefix(fallback.second, 10)) : page.last_day;
  // Built from the caller's title before it is replaced. `frame` is a by-value copy, so the suffix
  // and the dates set below do not reach the caller's frame, which write_exposures_pages uses
  // again for the next page; by reference the suffixes would pile up.
  const std::string title = fmt::format("{} - {} {}", frame.title, t(UiKey::page), index + 1);
  frame.title = title;
  frame.min_date = first_day;
  frame.max_date = last_day;
  // The rows are pulled from `next` while the page is being written, so whatever `next` refers to
  // must live until this call returns.
  write_page_file(file, [&](PageOutput& out) {
    append_framed_page(out, frame, [&](PageOutput& body) {
      fmt::format_to(Out(body.text), "{}\n{}\n", local_search_box(frame.lang),
                     page_list(pages, hrefs, index, frame.lang));
      append_exposure_table(body, frame.lang, next);
    });
  });
}

// Hands out at most `count` exposures of `merge`, then null.
auto take_merged(MergedExposures& merge, size_t count) {
  // The count is tested before the merge is touched: with count 3, the fourth call returns null
  // without fetching, and the next page starts with the fourth record. The lambda counts for
  // itself but refers to the shared merge, so a copy of it still moves the same merge forward.
  return [&merge, count, taken = size_t{0}]() mutable -> const ExposureRecord* {
    return taken++ < count ? next_merged_exposure(merge) : nullptr;
  };
}

}  // namespace

std::vector<ExposureRecord> exposures_for_report(const Report& report) {
  std::vector<ExposureRecord> items;
  for_each_exposure(report.exposures, [&items](ExposureRecord& item) {
    // The pages never show the message text, so none is kept.
    item.content.clear();
    // Moves the record out of the object the callback was handed, so its contents must not be
    // relied on after the callback returns.
    items.push_back(std::move(item));
  });
  return items;
}

LogExposureSummary exposure_log_summary(const Report& report,
                                        std::span<const ExposureRecord> exposures) {
  auto [first, last] = exposure_date_range(exposures, report_date_range(report));
  // Keeps the address of the report, which therefore has to outlive the summary.
  return {&report, exposures.size(), std::move(first), std::move(last)};
}

std::pair<std::string, std::string> exposure_date_range(
    std::span<const ExposureRecord> exposures,
    const std::pair<std::string, std::string>& fallback) {
  // Holds one view per distinct day into the callers' records. The set sorts them as text, which
  // is date order when timestamps begin with year, month and day, so its two ends are the range.
  std::set<std::string_view> days;
  for (const ExposureRecord& item : exposures) {
    // An empty day would sort before all others and turn the first day into empty text.
    if (!item.timestamp.empty()) days.emplace(day_of(item));
  }
  if (days.empty()) {
    return {std::string(utf8_prefix(fallback.first, 10)),
            std::string(utf8_prefix(fallback.second, 10))};
  }
  return {std::string(*days.begin()), std::string(*days.rbegin())};
}

std::vector<ExposurePageSpan> exposure_pages_of(std::span<const ExposureRecord> exposures) {
  ExposurePaging paging;
  // Rows without a timestamp are passed on too, with an empty day. The resulting counts are later
  // used to cut the list, so leaving a row out here would shift the rows of later pages.
  for (const ExposureRecord& item : exposures) add_exposure_page_row(paging, day_of(item));
  return finish_exposure_paging(std::move(paging));
}

std::string exposure_table_header(std::string_view lang) {
  // The order must match the cells that append_exposure_row writes.
  return head_cells(lang, {UiKey::date, UiKey::time, UiKey::frame_type, UiKey::exposure,
                           UiKey::filter, UiKey::gain, UiKey::offset, UiKey::bin, UiKey::width,
                           UiKey::height, UiKey::hfr, UiKey::stars, UiKey::exposure_path});
}

std::string exposure_rows(std::span<const ExposureRecord> exposures, std::string_view lang) {
  std::string rows;
  std::string date;
  // Builds the bare rows as one string, without the row groups and the flushing of
  // append_exposure_table; `date` is the scratch buffer shared by the rows.
  for (const ExposureRecord& item : exposures) append_exposure_row(rows, item, lang, date);
  if (exposures.empty()) append_empty_row(rows, kExposureColumns, lang);
  return rows;
}

std::string exposure_log_summary_table(std::span<const LogExposureSummary> logs,
                                       std::string_view lang, bool single) {
  return summary_table(logs, lang, single);
}

std::string exposure_database_note(std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  return fmt::format(R"(<section class="db-note"><h3>{}</h3><p>{}</p><p>{}</p></section>)",
                     html_escape(t(UiKey::database_title)), html_escape(t(UiKey::database_help)),
                     html_escape(t(UiKey::preview_help)));
}

std::vector<std::string> exposure_page_hrefs(std::string_view first_page,
                                             std::string_view continuation, size_t count) {
  std::string_view base = first_page;
  // The ending is matched regardless of case, while further pages get a lower-case one: "a.HTML"
  // yields "a.HTML" and then "a", the continuation and "002.html". A name without the ending is
  // used whole as the base.
  if (base.size() >= 5 && ascii_lower(base.substr(base.size() - 5)) == ".html") {
    base.remove_suffix(5);
  }
  std::vector<std::string> hrefs;
  for (size_t i = 0; i < count; ++i) {
    // Three digits are a minimum width, so page 1000 is written with four. A count of 0 gives an
    // empty list.
    hrefs.push_back(i == 0 ? std::string(first_page)
                           : fmt::format("{}{}{:03}.html", base, continuation, i + 1));
  }
  return hrefs;
}

LogExposures log_exposures_for(const Report& report, std::string_view detail_slug) {
  LogExposures exposures;
  exposures.items = exposures_for_report(report);
  exposures.pages = exposure_pages_of(exposures.items);
  // Sized by the page count, so that page i and file name i belong together in the functions that
  // read this struct.
  exposures.hrefs = exposure_page_hrefs(detail_slug, kLogContinuation, exposures.pages.size());
  return exposures;
}

void append_exposure_section(PageOutput& out, const Report& report, const LogExposures& exposures,
                             std::string_view lang) {
  const LogExposureSummary log = exposure_log_summary(report, exposures.items);
  fmt::format_to(Out(out.text), "<h2>{}</h2>\n{}\n", html_escape(ui_texts(lang)(UiKey::exposures)),
                 integration_section(report.integration, lang));
  append_sections_above_table(out, lang, summary_table(std::span(&log, 1), lang, true),
                              exposures.pages, exposures.hrefs);
  // Without pages (no exposures gathered) the list is one page.
  const size_t shown = exposures.pages.empty() ? exposures.items.size() : exposures.pages[0].count;
  // first() requires `shown` to be no larger than the list, so `pages` must have been computed
  // from these same items.
  append_exposure_table(out, lang, std::span(exposures.items).first(shown));
}

std::vector<std::filesystem::path> write_log_exposure_pages(
    const std::filesystem::path& logs_dir, std::string_view lang, const Report& report,
    const LogExposures& exposures, const std::vector<std::string>& folder_list) {
  const UiTexts t = ui_texts(lang);
  const std::string title = fmt::format(
      "{} - {}", last_path_component(report.relpath), t(UiKey::exposures));
  const std::pair<std::string, std::string> fallback = report_date_range(report);
  std::vector<std::filesystem::path> files;
  // Must come before pages[0] is read, since the page list may be empty.
  if (exposures.pages.size() < 2) return files;
  // Skips the rows that append_exposure_section puts on the detail page. With pages of 500, 500
  // and 200 rows, the further pages start at offsets 500 and 1000.
  size_t first = exposures.pages[0].count;
  for (size_t i = 1; i < exposures.pages.size(); ++i) {
    const std::string& href = exposures.hrefs[i];
    // Points to the same file name in the other language's folder, which relies on both languages
    // using the same slug and the same paging.
    const std::string language_href =
        fmt::format("../../{}/logs/{}", lang == "en" ? "de" : "en", href);
    // The dates are left out because write_further_page fills them in for the page at hand.
    const PageFrame frame{.lang = lang,
                          .active = "logs.html",
                          .title = title,
                          .rel_prefix = "../",
                          .folder_list = &folder_list,
                          .folder_href = "../../log-ordner.txt",
                          .exposure_href = "../belichtungen.html",
                          .language_href = language_href,
                          .show_timeline = false};
    // The counts of all pages together must not exceed the number of items, as subspan does not
    // check its bounds.
    const auto rows = std::span(exposures.items).subspan(first, exposures.pages[i].count);
    auto it = rows.begin();
    files.push_back(logs_dir / href);
    write_further_page(files.back(), frame, exposures.pages, exposures.hrefs, i, fallback,
                       [&]() -> const ExposureRecord* {
                         return it == rows.end() ? nullptr : &*it++;
                       });
    first += rows.size();
  }
  return files;
}

ExposureListing exposure_listing(std::span<const Report> reports,
                                 const std::filesystem::path& run_dir) {
  // Pointers into `reports`; the listing's summaries keep them, so the reports must outlive the
  // listing.
  std::vector<const Report*> active;
  for (const Report& report : reports) {
    if (!report.is_duplicate) active.push_back(&report);
  }
  // Sets the order of the summary lines and of the run files, and with the latter the order of
  // exposures whose timestamp and path are equal.
  sort_newest_first(active);
  ExposureListing listing;
  std::filesystem::create_directories(run_dir);
  for (const Report* report : active) {
    // One log's exposures at a time; its run file keeps them for the pages.
    const std::vector<ExposureRecord> items = exposures_for_report(*report);
    // Done before the check for an empty list, so that a log without exposures still contributes
    // its integration data in write_exposures_pages.
    listing.logs.push_back(exposure_log_summary(*report, items));
    if (items.empty()) continue;
    // Numbered by the runs so far and not by the log, which keeps the numbers without gaps when
    // logs are skipped: if the second of three logs is empty, the files get 0 and 1. An index into
    // `runs` is therefore no index into `logs`.
    listing.runs.push_back(
        exposure_spill_file(run_dir, EXPOSURE_RUN_FILES, listing.runs.size()));
    write_exposure_run(listing.runs.back(), items);
  }
  // Has to precede the merge below, as this pass and the later page writing both open the list of
  // runs as it stands after this step.
  reduce_exposure_runs(listing.runs);
  ExposurePaging paging;
  MergedExposures merge = open_merged_exposures(listing.runs);
  // This pass only counts rows and notes days; no record is kept. write_exposures_pages reads the
  // runs again and cuts them by these counts.
  while (const ExposureRecord* item = next_merged_exposure(merge)) {
    add_exposure_page_row(paging, day_of(*item));
  }
  listing.pages = finish_exposure_paging(std::move(paging));
  return listing;
}

void write_exposures_pages(const std::filesystem::path& lang_dir, std::string_view lang,
                           const ExposureListing& listing, const SiteFigures& figures) {
  const std::vector<std::string> hrefs =
      exposure_page_hrefs(kExposuresPage, kPageContinuation, listing.pages.size());
  const ExposurePageSpan all = exposure_pages_range(listing.pages);
  const std::pair<std::string, std::string> fallback{figures.min_date, figures.max_date};
  const std::string first_day =
      all.first_day.empty() ? std::string(utf8_prefix(fallback.first, 10)) : all.first_day;
  const std::string last_day =
      all.last_day.empty() ? std::string(utf8_prefix(fallback.second, 10)) : all.last_day;
  // Not const, because the loop over the further pages changes its active entry.
  PageFrame frame{.lang = lang,
                  .active = kExposuresPage,
                  .title = ui_texts(lang)(UiKey::exposures),
                  .min_date = first_day,
                  .max_date = last_day,
                  .log_summary = &figures.log_summary,
                  .folder_list = &figures.folder_list,
                  .folder_href = "../log-ordner.txt",
                  .show_timeline = false};
  IntegrationSummary integration;
  // Goes over all logs of the listing, including those the summary table leaves out for having no
  // exposures.
  for (const LogExposureSummary& log : listing.logs) {
    merge_integration(integration, log.report->integration);
  }
  // One merge feeds all pages of this language and only moves forward, so the pages must be
  // written in ascending order and each must take its full count; otherwise later pages would show
  // the wrong rows.
  MergedExposures merge = open_merged_exposures(listing.runs);
  write_page_file(lang_dir / kExposuresPage, [&](PageOutput& out) {
    append_framed_page(out, frame, [&](PageOutput& body) {
      fmt::format_to(Out(body.text), "{}\n{}\n", integration_section(integration, lang),
                     local_search_box(lang));
      append_sections_above_table(body, lang, summary_table(listing.logs, lang, false),
                                  listing.pages, hrefs);
      // Reads the first page's count, so the listing must hold at least one page.
      append_exposure_table(body, lang, take_merged(merge, listing.pages.front().count));
    });
  });
  // Continues with the merge where the first page stopped.
  for (size_t i = 1; i < listing.pages.size(); ++i) {
    frame.active = hrefs[i];
    write_further_page(lang_dir / hrefs[i], frame, listing.pages, hrefs, i, fallback,
                       take_merged(merge, listing.pages[i].count));
  }
}

// To be called after the last write_exposures_pages, which opens the run files anew for each
// language. With the error code overload, a file that cannot be deleted neither throws nor keeps
// the loop from trying the others.
void remove_exposure_runs(const ExposureListing& listing) {
  std::error_code ignored;  // the spill folder goes at the end of the run anyway
  for (const std::filesystem::path& run : listing.runs) std::filesystem::remove(run, ignored);
}

bool is_exposures_page(std::string_view file) {
  if (file == kExposuresPage) return true;
  const std::string_view base = kExposuresPage.substr(0, kExposuresPage.size() - 5);
  // The base contains no dot, so in a name that passes both tests the ending lies wholly behind
  // the base, and the two cuts below cannot overlap.
  if (!file.starts_with(base) || !file.ends_with(".html")) return false;
  file.remove_prefix(base.size());
  file.remove_suffix(5);
  if (!file.starts_with(kPageContinuation)) return false;
  file.remove_prefix(kPageContinuation.size());
  // "belichtungen--seite-002.html" is down to "002" here and passes, while
  // "belichtungen--seite-2.html" leaves "2" and fails. More than three digits are accepted because
  // exposure_page_hrefs writes them from page 1000 on.
  return file.size() >= 3 &&
         std::all_of(file.begin(), file.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kessalo
