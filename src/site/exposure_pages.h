// The successful exposures of the site: the exposures tab of a log's detail
// page and the exposures page "belichtungen.html" over all logs. Both show
// the compacted exposures (one row per saved image), a per-log summary
// table, the help on where the image data comes from and the note on the
// local metadata database. The date filter of the browser script acts on
// the exposure rows and the summary rows; every text is escaped.
//
// A list of more than EXPOSURE_PAGE_ROW_LIMIT rows is spread over pages
// (exposure_paging.h): the exposures page or the tab shows the first of
// them after a list of all pages, and each further page, of the same design
// with a search box and a date filter over its own days, shows its rows
// after that list. What a view shows above its table is appended in one
// place for each (see exposure_pages.cpp), so that a section about the
// whole list has an obvious home.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/log_report.h"
#include "report/report.h"
#include "site/exposure_paging.h"

namespace kessalo {

struct PageOutput;
struct SiteFigures;

// The report's successful exposures as the pages show them: as the run's
// compaction step left them (one per image, in the order their images first
// occur), without message text. May throw as reading the report's exposures
// does.
std::vector<ExposureRecord> exposures_for_report(const Report& report);

// One log's line of the summary table: how many exposures it has and the
// first and last day among them (the log's own days when none has a
// timestamp).
struct LogExposureSummary {
  const Report* report = nullptr;
  size_t count = 0;
  std::string first_day;
  std::string last_day;
};
LogExposureSummary exposure_log_summary(const Report& report,
                                        std::span<const ExposureRecord> exposures);

// The first and last day of the exposures' timestamps, or the days (first
// 10 characters) of the two `fallback` texts when none has a timestamp.
std::pair<std::string, std::string> exposure_date_range(
    std::span<const ExposureRecord> exposures,
    const std::pair<std::string, std::string>& fallback);

// The pages of a list of exposures in its shown order.
std::vector<ExposurePageSpan> exposure_pages_of(std::span<const ExposureRecord> exposures);

// Rows of the exposure table per row group (tbody of class row-group), which
// the browser lays out only while it is on screen.
inline constexpr size_t EXPOSURE_ROW_GROUP_ROWS = 200;

// The head row of the exposure table: thirteen column heads.
std::string exposure_table_header(std::string_view lang);
// One row per exposure in list order; a single no_findings row when there
// is none.
std::string exposure_rows(std::span<const ExposureRecord> exposures, std::string_view lang);

// One row per log of `logs` with exposures, in list order: the log file,
// the number of exposures and their first and last day. `single` heads it
// for one log ("Logdatei") instead of all ("Angezeigte Logs").
std::string exposure_log_summary_table(std::span<const LogExposureSummary> logs,
                                       std::string_view lang, bool single = false);

// The note on the metadata database and the previews.
std::string exposure_database_note(std::string_view lang);

// The file names of the pages of a list: `first_page` itself, then the
// name's base (without ".html"), `continuation`, the page number in three
// digits and ".html" ("belichtungen--seite-002.html").
std::vector<std::string> exposure_page_hrefs(std::string_view first_page,
                                             std::string_view continuation, size_t count);

// Whether `file` is a page of the exposures list over all logs, the first
// ("belichtungen.html") or a further one.
bool is_exposures_page(std::string_view file);

// The exposures of one log as its detail page shows them.
struct LogExposures {
  std::vector<ExposureRecord> items;      // in log order
  std::vector<ExposurePageSpan> pages;    // one, or the spread of a long list
  std::vector<std::string> hrefs;         // file name of each page, the detail page first
};

// The exposures of `report` for the detail page named `detail_slug`.
LogExposures log_exposures_for(const Report& report, std::string_view detail_slug);

// Appends the exposures tab of a detail page: heading, the report's
// integration summary, summary of this log,
// help, database note and the exposure table in log order; for a long list
// the list of its pages before the table, which then holds the first
// page's rows.
void append_exposure_section(PageOutput& out, const Report& report, const LogExposures& exposures,
                             std::string_view lang);

// Writes the further exposure pages of a log's long list into `logs_dir`,
// page 2 onwards, and returns their files; nothing for a list of one page.
// Throws what replace_file throws.
std::vector<std::filesystem::path> write_log_exposure_pages(
    const std::filesystem::path& logs_dir, std::string_view lang, const Report& report,
    const LogExposures& exposures, const std::vector<std::string>& folder_list);

// The exposures of every non-duplicate log for "belichtungen.html",
// gathered once for both languages: the logs' summary lines newest first,
// and their exposures sorted into run files, which the pages read back
// merged newest first by (timestamp, path); equal pairs keep the
// newest-first order of their logs.
struct ExposureListing {
  std::vector<LogExposureSummary> logs;
  std::vector<std::filesystem::path> runs;
  std::vector<ExposurePageSpan> pages;
};

// Gathers the listing of `reports` (the run's list, duplicates marked),
// one log at a time, writing its run files into `run_dir`. Throws what
// reading exposures and writing files throw.
ExposureListing exposure_listing(std::span<const Report> reports,
                                 const std::filesystem::path& run_dir);

// Writes "belichtungen.html" into the language folder `lang_dir` (and, for
// a long list, its further pages): the integration summaries of the
// listing's logs merged (first page only), the listing's summary and exposures,
// with the date filter over the exposure days (the site's dates when no
// exposure has a timestamp) and without timeline.
void write_exposures_pages(const std::filesystem::path& lang_dir, std::string_view lang,
                           const ExposureListing& listing, const SiteFigures& figures);

// Deletes the listing's run files; their folder, which lists them, goes
// with the rest of the spill folder at the end of the run.
void remove_exposure_runs(const ExposureListing& listing);

}  // namespace kessalo
