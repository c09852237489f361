// The successful exposures of the site: the exposures tab of a log's detail
// page and the exposures page "belichtungen.html" over all logs. Both show
// the compacted exposures (one row per saved image), a per-log summary
// table, the help on where the image data comes from and the note on the
// local metadata database. The date filter of the browser script acts on
// the exposure rows and the summary rows; every text is escaped.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace kessalo {

struct PageOutput;
struct SiteFigures;

// The report's successful exposures compacted to one per image, in the
// order their images first occur.
Json exposures_for_report(const Json& report);

// One log's line of the summary table: how many exposures it has and the
// first and last day among them (the log's own days when none has a
// timestamp).
struct LogExposureSummary {
  const Json* report = nullptr;
  size_t count = 0;
  std::string first_day;
  std::string last_day;
};

// What the exposures page shows, gathered once for both languages: reading
// and compacting every log's exposures is most of the page's cost.
struct ExposureListing {
  // Every non-duplicate report, newest first.
  std::vector<LogExposureSummary> logs;
  // Their compacted exposures, newest first by (timestamp, path); equal
  // pairs keep the newest-first order of their logs.
  Json items;
};
ExposureListing exposure_listing(std::span<const Json> reports);

// The first and last day of the exposures' timestamps, or the days (first
// 10 characters) of the two `fallback` texts when none has a timestamp.
std::pair<std::string, std::string> exposure_date_range(
    const Json& exposures, const std::pair<std::string, std::string>& fallback);

// The head row of the exposure table: eleven column heads.
std::string exposure_table_header(std::string_view lang);
// One row per exposure in list order; a single no_findings row when there
// is none.
std::string exposure_rows(const Json& exposures, std::string_view lang);

// One row per log of `logs` with exposures, in list order: the log file,
// the number of exposures and their first and last day. `single` heads it
// for one log ("Logdatei") instead of all ("Angezeigte Logs").
std::string exposure_log_summary_table(std::span<const LogExposureSummary> logs,
                                       std::string_view lang, bool single = false);

// The note on the metadata database and the previews.
std::string exposure_database_note(std::string_view lang);

// The exposures tab of a detail page: heading, summary of this log, help,
// database note and the exposure table in log order. `exposures` are the
// report's own, as exposures_for_report gives them.
std::string render_exposure_section(const Json& report, const Json& exposures,
                                    std::string_view lang);

// "belichtungen.html": the listing's summary and exposures, with the date
// filter over the exposure days (the site's dates when no exposure has a
// timestamp) and without timeline.
void render_exposures_page(PageOutput& out, std::string_view lang,
                           const ExposureListing& listing, const SiteFigures& figures);

}  // namespace kessalo
