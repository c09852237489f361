// The six summary pages of a language folder (overview, findings, logs,
// recommendations, duplicates, columns) and the blocks they share: the
// hover log list, a log's top findings and the finding table. Each render_
// function returns a whole page made with page_shell; the browser script
// later adjusts numbers, hides rows and sorts tables through the hooks
// (classes and data- attributes) written here. Every text from a report, a
// category or the text table is escaped; numbers are plain digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/categories.h"
#include "report/report.h"
#include "report/report_figures.h"
#include "site/page_parts.h"
#include "site/site_figures.h"

namespace kessalo {

// A summary page: `body` in the frame that every summary page shares
// (navigation entry `active`, the site's dates, timeline and log summaries).
std::string summary_page(std::string_view lang, std::string_view active, std::string_view title,
                         const SiteFigures& figures, std::string_view body);

// The number of `logs` with a hover box listing them newest first: date
// badge and file name, linked to the log file where it has one as
// source_log_link links it from a language folder.
std::string hover_log_table(std::span<const Report* const> logs, std::string_view lang);

// Badges with counts of the report's `limit` largest categories (equal
// counts in stored order), joined by blanks; the unescaped no_findings text
// when it has none.
std::string top_findings_html(const Report& report, std::string_view lang, size_t limit = 4);

// The help paragraph and the sortable table of finding rows, one per
// statistic in list order, optionally with the example column.
std::string findings_table(std::span<const CategoryStat> stats, std::string_view lang,
                           bool include_example);

// "index.html": metric cards, search box and finding table.
std::string render_overview(std::string_view lang, std::span<const Report> reports,
                            std::span<const CategoryStat> stats, const SiteFigures& figures);
// "befunde.html": the finding table with examples.
std::string render_findings(std::string_view lang, std::span<const CategoryStat> stats,
                            const SiteFigures& figures);
// "logs.html": every report, duplicates included, newest first, with the
// log selection check boxes; names link to their detail pages.
std::string render_logs(std::string_view lang, std::span<const Report> reports,
                        const DetailLinks& detail_links, const SiteFigures& figures);
// "duplikate.html": the duplicate reports, newest first.
std::string render_duplicates(std::string_view lang, std::span<const Report> reports,
                              const SiteFigures& figures);
// "spalten.html": what the main columns mean.
std::string render_columns(std::string_view lang, const SiteFigures& figures);

struct RecommendationPriority {
  int64_t score = 0;
  std::string_view css_class;  // "priority-high", "priority-medium" or "priority-low"
};
// The score is the severity's weight (3, 2, 1) x 100000 plus the total
// capped at 99999, so no total outweighs a step of severity.
RecommendationPriority recommendation_priority(Severity severity, int64_t total);

// "empfehlungen.html": the statistics ordered by priority score, highest
// first, equal scores in list order, numbered from 1.
std::string render_recommendations(std::string_view lang, std::span<const CategoryStat> stats,
                                   const SiteFigures& figures);

}  // namespace kessalo
