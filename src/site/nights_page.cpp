/*
 * Builds the page of nights as HTML text. render_nights adds one section per night through
 * append_night, which writes its blocks in a fixed order and leaves out targets, tables and counts
 * that have no data; summary_page then puts the page around the body. Places in a log become links
 * through place_link and night_line_href, which work out the detail page, or the section page,
 * that holds a line. Text is escaped where it enters the markup, so the row and list strings built
 * along the way are finished markup and must not be escaped again.
 */
#include "site/nights_page.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "report/report_figures.h"
#include "site/detail_pages.h"
#include "site/integration_section.h"
#include "site/night_chart.h"
#include "site/summary_pages.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

// The css_class goes into the markup unescaped, so it has to stay a plain class name.
struct EndingText {
  UiKey label;
  std::string_view css_class;
};

EndingText ending_text(NightEnding ending) {
  switch (ending) {
    case NightEnding::finished: return {UiKey::ending_finished, "ok"};
    case NightEnding::aborted: return {UiKey::ending_aborted, "hoch"};
    case NightEnding::cancelled: return {UiKey::ending_cancelled, "mittel"};
    case NightEnding::unsafe: return {UiKey::ending_unsafe, "mittel"};
    case NightEnding::unexpected: return {UiKey::ending_unexpected, "hoch"};
    case NightEnding::no_sequence: return {UiKey::ending_no_sequence, "niedrig"};
  }
  // Reached only when no case matches; such a value is shown like a night without a sequence.
  return {UiKey::ending_no_sequence, "niedrig"};
}

// Serves autofocus runs and meridian flips alike. An empty or unknown outcome reads as
// outcome_none, so a new outcome needs its own line here to be shown by name.
std::string_view outcome_text(const std::string& outcome, const UiTexts& t) {
  if (outcome == "completed") return t(UiKey::outcome_completed);
  if (outcome == "failed") return t(UiKey::outcome_failed);
  if (outcome == "restored") return t(UiKey::outcome_restored);
  if (outcome == "worse") return t(UiKey::outcome_worse);
  return t(UiKey::outcome_none);
}

// The result is already escaped and goes into the markup as it is.
std::string clock(const std::string& timestamp) {
  return html_escape(time_value_from_ts(timestamp));
}

// "log, line n" linked to the line where the log has a page for it.
std::string place_link(const NightPlace& place, std::span<const Report> reports,
                       const DetailLinks& detail_links, const UiTexts& t) {
  const std::string text = fmt::format("{}, {} {}", last_path_component(place.relpath),
                                       t(UiKey::line_in_log), place.line_number);
  // An empty href means that the log has no detail page, and the place is then shown as plain
  // text. The text is escaped only after it has been put together, once in either branch.
  const std::string href = night_line_href(place, reports, detail_links);
  if (href.empty()) return html_escape(text);
  return fmt::format(R"(<a href="{}">{}</a>)", html_escape(href), html_escape(text));
}

// `caption` and `heads` are plain text and are escaped here, while `rows` is finished markup, so
// the caller escapes each cell. The number of heads has to match the number of cells in a row.
void append_table(std::string& out, std::string_view caption,
                  std::initializer_list<std::string_view> heads, const std::string& rows) {
  fmt::format_to(Out(out), "<h3>{}</h3><div class=\"table-wrap\"><table><thead><tr>",
                 html_escape(caption));
  for (std::string_view head : heads) fmt::format_to(Out(out), "<th>{}</th>", html_escape(head));
  out += "</tr></thead><tbody>\n";
  out += rows;
  out += "</tbody></table></div>\n";
}

void append_night(std::string& out, const Night& night, std::span<const Report> reports,
                  const DetailLinks& detail_links, std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  const std::string date = html_escape(night.date);
  fmt::format_to(Out(out),
                 "<section class=\"panel night filter-card\" data-date=\"{0}\">"
                 "<h2><span class=\"date-badge\">{0}</span> {1} \u2013 {2}</h2>\n",
                 date, clock(night.first_time), clock(night.last_time));
  std::string logs;
  for (const std::string& log : night.logs) {
    if (!logs.empty()) logs += ", ";
    logs += html_escape(last_path_component(log));
  }
  fmt::format_to(Out(out), "<p class=\"small\">{}: {}</p>\n", html_escape(t(UiKey::logs)), logs);

  const EndingText ending = ending_text(night.ending);
  fmt::format_to(Out(out), "<p class=\"night-ending\"><b>{}:</b> <span class=\"pill {}\">{}</span>",
                 html_escape(t(UiKey::night_ending)), ending.css_class,
                 html_escape(t(ending.label)));
  // The instruction is shown for an aborted night only, even if a night with another ending
  // carries one.
  if (night.ending == NightEnding::aborted && !night.ending_instruction.empty()) {
    fmt::format_to(Out(out), " <b>{}</b>", html_escape(night.ending_instruction));
  }
  // The time and the link need a place in a log; with an empty path there would be no log to name.
  if (night.ending != NightEnding::no_sequence && !night.ending_place.relpath.empty()) {
    fmt::format_to(Out(out), " \u00b7 {} \u00b7 {}", clock(night.ending_place.timestamp),
                   place_link(night.ending_place, reports, detail_links, t));
  }
  out += "</p>\n";

  // Needs no check of its own, because a night with nothing to draw gives empty text.
  out += night_chart(night, lang);
  if (!night.targets.empty()) {
    std::string targets;
    for (const std::string& target : night.targets) {
      if (!targets.empty()) targets += ", ";
      targets += html_escape(clean_text(target));
    }
    fmt::format_to(Out(out), "<p><b>{}:</b> {}</p>\n", html_escape(t(UiKey::night_targets)),
                   targets);
  }
  out += light_frames_by_target(night.lights, lang);
  if (!night.problems.items.empty()) {
    // Sorted on a copy, since the night is const. The stable sort keeps categories with equal
    // counts in their stored order: counts of 2, 5, 2 become 5, 2, 2 with the first 2 still ahead
    // of the other.
    std::vector<std::pair<std::string, int64_t>> problems = night.problems.items;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string badges;
    for (const auto& [category, count] : problems) {
      if (!badges.empty()) badges += ' ';
      badges += finding_badge(category, lang, count);
    }
    fmt::format_to(Out(out), "<p><b>{}:</b> {}</p>\n", html_escape(t(UiKey::night_problems)),
                   badges);
  }
  if (!night.autofocus_runs.empty()) {
    std::string rows;
    for (const AutofocusRun& run : night.autofocus_runs) {
      // The four cells follow the four heads passed to append_table below, so a column has to be
      // added in both places.
      fmt::format_to(Out(rows), "<tr><td>{}</td><td>{}</td><td class=\"num\">{}</td><td>{}</td></tr>\n",
                     clock(run.start.timestamp), html_escape(outcome_text(run.outcome, t)),
                     html_escape(run.final_position),
                     place_link(run.start, reports, detail_links, t));
    }
    append_table(out, t(UiKey::autofocus_runs),
                 {t(UiKey::time), t(UiKey::outcome), t(UiKey::focus_position), "Log"}, rows);
  }
  if (!night.flips.empty()) {
    std::string rows;
    for (const MeridianFlip& flip : night.flips) {
      // Escaped before the suffix is added, because the suffix brings its own escaping and the sum
      // goes into the row unchanged. The suffix does not depend on the outcome, so a completed
      // flip can carry it too.
      std::string outcome = html_escape(outcome_text(flip.outcome, t));
      if (flip.recenter_failed) {
        outcome += fmt::format(" ({})", html_escape(t(UiKey::recenter_failed)));
      }
      fmt::format_to(Out(rows), "<tr><td>{}</td><td>{}</td><td>{}</td></tr>\n",
                     clock(flip.start.timestamp), outcome,
                     place_link(flip.start, reports, detail_links, t));
    }
    append_table(out, t(UiKey::meridian_flips), {t(UiKey::time), t(UiKey::outcome), "Log"}, rows);
  }
  // One counted solve is enough for the line, so a night with 0 solved and 3 failed still shows
  // it.
  if (night.platesolves_ok + night.platesolves_failed > 0) {
    fmt::format_to(Out(out), "<p><b>{}:</b> {} {}, {} {}</p>\n",
                   html_escape(t(UiKey::plate_solves)), night.platesolves_ok,
                   html_escape(t(UiKey::solved)), night.platesolves_failed,
                   html_escape(t(UiKey::not_solved)));
  }
  if (!night.safety.empty()) {
    std::string changes;
    // One item per stored entry, in stored order; the flag picks the text for the state the change
    // led to.
    for (const auto& [place, safe] : night.safety) {
      if (!changes.empty()) changes += ", ";
      fmt::format_to(Out(changes), "{} {}", clock(place.timestamp),
                     html_escape(t(safe ? UiKey::became_safe : UiKey::became_unsafe)));
    }
    fmt::format_to(Out(out), "<p><b>{}:</b> {}</p>\n", html_escape(t(UiKey::safety_changes)),
                   changes);
  }
  if (night.events_limited) {
    fmt::format_to(Out(out), "<p class=\"table-help\">{}</p>\n",
                   html_escape(t(UiKey::night_events_limited)));
  }
  out += "</section>\n";
}

}  // namespace

// Goes from the most general answer to the most exact: no page gives empty text, a page without
// usable rows or line number gives the page, and only then is a line anchor added. The reports are
// searched again on each call, so the work grows with the number of links times the number of
// reports.
std::string night_line_href(const NightPlace& place, std::span<const Report> reports,
                            const DetailLinks& detail_links) {
  const auto link = detail_links.find(place.relpath);
  if (link == detail_links.end()) return {};
  const Report* report = nullptr;
  for (const Report& candidate : reports) {
    // Duplicates are passed over, so the row count and the limit flag below come from a report
    // that is not one. The search runs to the end; if several reports match, the last one counts.
    if (!candidate.is_duplicate && report_id(candidate) == place.relpath) report = &candidate;
  }
  const std::string page = "logs/" + link->second;
  if (!report || report->entries_limited || place.line_number <= 0) return page;
  const int64_t rows = report->entry_count();
  // Up to and including the limit the rows are on the detail page itself; above it the link goes
  // to a section page.
  if (rows <= static_cast<int64_t>(DETAIL_INLINE_ROW_LIMIT)) {
    return fmt::format("{}#line-{}", page, place.line_number);
  }
  // Every physical line is a row, so a line's section follows from its number.
  const int64_t section = (place.line_number - 1) / static_cast<int64_t>(DETAIL_SECTION_ROW_LIMIT);
  return fmt::format("logs/{}#line-{}", log_section_href(link->second, section + 1),
                     place.line_number);
}

std::string render_nights(std::string_view lang, std::span<const Night> nights,
                          std::span<const Report> reports, const DetailLinks& detail_links,
                          const SiteFigures& figures) {
  const UiTexts t = ui_texts(lang);
  std::string body;
  fmt::format_to(Out(body), "<p class=\"table-help\">{}</p>\n", html_escape(t(UiKey::nights_help)));
  // The nights are written in the order given; nothing is sorted here.
  for (const Night& night : nights) append_night(body, night, reports, detail_links, lang);
  if (nights.empty()) {
    fmt::format_to(Out(body), "<p>{}</p>\n", html_escape(t(UiKey::no_nights)));
  }
  return summary_page(lang, NIGHTS_PAGE, t(UiKey::nights), figures, body);
}

}  // namespace kessalo
