/*
 * Collects in one pass over the reports the date range, the timeline events and the logs to
 * summarise, then writes events and summaries as script text.
 */
#include "site/site_figures.h"

#include <ctime>

#include <fmt/format.h>

#include "report/report_figures.h"
#include "platform/platform.h"
#include "site/page_parts.h"
#include "site/script_data.h"

namespace kessalo {

namespace {

std::string today() {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  const std::tm now = platform::local_time(std::time(nullptr));
  return fmt::format("{:04}-{:02}-{:02}", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

}  // namespace

SiteFigures site_figures(std::span<const Report> reports, std::vector<std::string> folder_list) {
  SiteFigures figures;
  figures.folder_list = std::move(folder_list);

  std::vector<const Report*> active;
  Json timeline_events = Json::array();
  for (const Report& report : reports) {
    const std::string date = date_value(report);
    if (!date.empty()) {
      // Comparing as text gives calendar order because YYYY-MM-DD puts the largest unit first.
      if (figures.min_date.empty() || date < figures.min_date) figures.min_date = date;
      if (figures.max_date.empty() || date > figures.max_date) figures.max_date = date;
    }
    // This skip has to follow the date range, which duplicates still widen.
    if (report.is_duplicate) continue;
    active.push_back(&report);

    const int64_t problems = problem_total(counts_for(report));
    if (problems <= 0) continue;
    const std::string id = report_id(report);
    timeline_events.push_back(Json{{"date", date},
                                   {"name", std::string(last_path_component(id))},
                                   {"errors", problems},
                                   {"log_id", id}});
  }
  // Both dates are set by the first dated report, so an empty minimum means that the maximum is
  // empty too.
  if (figures.min_date.empty()) figures.min_date = figures.max_date = today();
  figures.timeline_events = script_data(timeline_events);
  figures.log_summary = script_data(log_summary_for(active));
  return figures;
}

}  // namespace kessalo
