// "naechte.html": the nights of the report, newest first, each with its
// time span, logs and targets, how it ended (with a link to the line that
// shows it on the log's detail page), its autofocus runs, meridian flips,
// plate solves and safety changes. Every text is escaped.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "report/nights.h"
#include "report/report.h"
#include "site/page_parts.h"
#include "site/site_figures.h"

namespace kessalo {

inline constexpr std::string_view NIGHTS_PAGE = "naechte.html";

// The link, from a language folder, to `place` on the detail pages of its
// log (named by `detail_links`, the report identifier to the page's file):
// the detail page, or the section page that holds the line, with "#line-"
// and the line number; the detail page alone for a log whose rows were not
// kept; empty text for a log without a detail page.
std::string night_line_href(const NightPlace& place, std::span<const Report> reports,
                            const DetailLinks& detail_links);

std::string render_nights(std::string_view lang, std::span<const Night> nights,
                          std::span<const Report> reports, const DetailLinks& detail_links,
                          const SiteFigures& figures);

}  // namespace kessalo
