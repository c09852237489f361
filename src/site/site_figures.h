// The site-wide figures that the site writer computes once per run and every
// summary page shows in its frame: the date range of all logs, one timeline
// event per log with problems, the log summaries of the browser script and
// the folder list.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "report/report.h"

namespace kessalo {

// The events and the summaries are script data (script_data.h).
struct SiteFigures {
  std::string timeline_events = "[]";
  std::string min_date;  // YYYY-MM-DD
  std::string max_date;
  std::string log_summary = "[]";
  std::vector<std::string> folder_list;
};

// `reports` is the run's whole list with duplicates marked. The dates span
// every report's non-empty date_value, duplicates included (today's local
// date when there is none); timeline events and log summaries cover the
// non-duplicates only, events in list order and only for logs whose
// errors, warnings and hints add up to more than 0.
SiteFigures site_figures(std::span<const Report> reports, std::vector<std::string> folder_list);

}  // namespace kessalo
