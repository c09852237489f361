/*
 * Builds the HTML of the summary pages as strings from the caller's reports, category statistics
 * and site figures. A render_ function fills a body string and hands it to summary_page, which
 * sets it in the common frame. The append_ helpers add to that string in place, while the others
 * return finished pieces of HTML that go in without further escaping. Reports and statistics are
 * reached through pointers into the caller's data, so that data must stay alive and unmoved during
 * the call. Table heads, row cells and colspans are written in separate places and must be changed
 * together.
 */
#include "site/summary_pages.h"

#include <algorithm>
#include <ctime>
#include <iterator>

#include <fmt/format.h>

#include "base/local_time.h"
#include "base/saturating.h"
#include "base/text.h"
#include "base/version.h"
#include "site/finding_info.h"
#include "base/format_bytes.h"
#include "platform/platform.h"
#include "report/report_figures.h"
#include "site/page_frame.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

// The limit applies to the cleaned message before escaping, so the HTML in the cell can be longer
// than this.
constexpr size_t kExampleMaxChars = 260;
// One less than the 100000 that separates two severity weights in recommendation_priority. Raising
// it to 100000 or more would let a frequent minor finding tie with or pass a severe one.
constexpr int64_t kPriorityTotalCap = 99999;

// The flag chooses the side: true selects the duplicates, false the reports that count in the
// totals. The pointers keep the order of the span and refer to its elements, so nothing is copied.
std::vector<const Report*> duplicates_only(std::span<const Report> reports, bool duplicates) {
  std::vector<const Report*> selected;
  for (const Report& report : reports) {
    if (report.is_duplicate == duplicates) selected.push_back(&report);
  }
  return selected;
}

// Cells are appended as they come, so callers pass complete, already escaped th elements. An empty
// cell adds nothing, which is how findings_table leaves out its example column. The views often
// point at temporary strings that end with the calling statement, so they must not be kept.
void append_table_head(std::string& out, std::initializer_list<std::string_view> cells) {
  out += "<thead><tr>";
  for (std::string_view cell : cells) out += cell;
  out += "</tr></thead>";
}

std::string head_cell(std::string_view text) {
  return fmt::format("<th>{}</th>", html_escape(text));
}

// The column count must equal the number of head cells of the table, or the message will not span
// its full width. The row has no data-search-row attribute, unlike the rows that hold data.
void append_empty_row(std::string& out, int columns, std::string_view text) {
  fmt::format_to(Out(out), "<tr><td colspan=\"{}\">{}</td></tr>\n", columns, html_escape(text));
}

// The class name comes from the severity table and goes in unescaped; the translated label is
// escaped.
std::string severity_pill(Severity severity, std::string_view lang) {
  return fmt::format(R"(<span class="pill {}">{}</span>)", severity_row(severity).css_class,
                     html_escape(severity_label(severity, lang)));
}

// The start tag of a finding row: the browser script matches data-category
// against the cleaned category keys of the log summaries.
void append_finding_row_start(std::string& out, std::string_view classes,
                              std::string_view category) {
  // The row is left open: the caller appends the cells and the closing tr. The classes go in
  // unescaped, so pass fixed class names here, never text from a report.
  fmt::format_to(Out(out), R"(<tr class="{}" data-search-row data-category="{}">)", classes,
                 html_escape(category));
}

// Severity, finding, messages and logs: the cells that the finding table
// and the recommendations share.
void append_finding_cells(std::string& out, const CategoryStat& stat, std::string_view lang) {
  // Writes exactly four cells, which the heads of both tables must allow for. The severity is
  // worked out from the category, as a statistic is not asked for one. The data-sort attributes
  // hold the bare numbers; the logs cell needs its own because its visible content is a whole
  // hover table and not a plain number.
  fmt::format_to(Out(out),
                 R"(<td>{}</td><td>{}</td><td class="num finding-total" data-sort="{}">{}</td>)"
                 R"(<td class="num" data-sort="{}">{}</td>)",
                 severity_pill(severity_for_category(stat.category), lang),
                 finding_badge(stat.category, lang), stat.total, stat.total, stat.logs.size(),
                 hover_log_table(stat.logs, lang));
}

// The first example message of the category in its newest log.
std::string example_message(const CategoryStat& stat) {
  // Calling front() on an empty vector is undefined behaviour, so a statistic without logs leaves
  // early with an empty cell. Below, front() is the newest log only as long as the statistic lists
  // its logs newest first.
  if (stat.logs.empty()) return {};
  const std::vector<CategoryExamples>& groups = stat.logs.front()->examples;
  const auto group = std::find_if(groups.begin(), groups.end(), [&stat](const auto& candidate) {
    return candidate.category == stat.category;
  });
  // A log may have no example group for this category, or a group without messages. Both give an
  // empty cell.
  if (group == groups.end() || group->examples.empty()) return {};
  // The order matters: clean, then cut, then escape. Cutting after escaping could split an entity
  // such as &amp; and leave broken HTML in the cell.
  const std::string message = clean_text(group->examples.front().message);
  std::string cell;
  append_html_escaped(cell, utf8_prefix(message, kExampleMaxChars));
  return cell;
}

std::string date_badge(const Report& report) {
  return fmt::format(R"(<span class="date-badge">{}</span>)", html_escape(date_value(report)));
}

// Returns one complete row of 13 cells, in the order of the head that render_logs writes. A new
// column needs a change in both places.
std::string log_row(const Report& report, const DetailLinks& detail_links, std::string_view lang,
                    const UiTexts& t) {
  // The raw id is the key for looking up the detail page; the escaped one goes into the
  // data-log-id attributes. Looking up the escaped form would miss ids that contain characters
  // such as &.
  const std::string id = report_id(report);
  const std::string escaped_id = html_escape(id);
  const std::string date = html_escape(date_value(report));
  const bool duplicate = report.is_duplicate;
  const std::string name = html_escape(last_path_component(id));
  std::string name_cell = name;
  // A duplicate keeps its plain name even if the map holds a link for it, and so does a report
  // that has no entry in the map.
  if (const auto link = detail_links.find(id); !duplicate && link != detail_links.end()) {
    name_cell = fmt::format(R"(<a href="logs/{}">{}</a>)", html_escape(link->second), name);
  }
  const StatusPair status = status_for(report);
  const LogCounts counts = counts_for(report);
  const int64_t size = report.size;
  const int64_t line_count = report.line_count;
  const std::string included = html_escape(t(UiKey::included));

  std::string row;
  // Both wordings of the selection state travel with the row, so the translated texts are at hand
  // in the page when the state changes.
  fmt::format_to(Out(row),
                 R"(<tr class="filter-row log-row" data-search-row data-date="{}" data-log-id="{}" )"
                 R"(data-selected-text="{}" data-deselected-text="{}">)",
                 date, escaped_id, included, html_escape(t(UiKey::excluded)));
  // The box starts checked, and the status text beside it starts with the matching wording. If one
  // default changes, the other must follow. The input repeats the row's data-log-id.
  fmt::format_to(Out(row),
                 R"(<td><label class="log-check"><input class="log-select-input" type="checkbox" )"
                 R"(checked data-log-id="{}" aria-label="{}"> )"
                 R"(<span class="log-selection-status">{}</span></label></td>)",
                 escaped_id, html_escape(t(UiKey::select_log)), included);
  fmt::format_to(Out(row), R"(<td data-sort="{}">{}</td><td>{}</td><td>{}</td><td>{}</td>)", date,
                 date_badge(report), name_cell, source_log_link(report, "../"),
                 html_escape(report.group));
  fmt::format_to(Out(row), R"(<td><span class="pill {}">{}</span></td>)",
                 html_escape(status.status_class), html_escape(status.word));
  // The order errors, warnings, hints must match the three head cells in render_logs, since the
  // cells themselves carry no name.
  for (const int64_t count : {counts.errors, counts.warnings, counts.hints}) {
    fmt::format_to(Out(row), R"(<td class="num" data-sort="{}">{}</td>)", count, count);
  }
  // The visible size is formatted text, so data-sort carries the byte count for sorting by number.
  fmt::format_to(Out(row),
                 R"(<td class="num" data-sort="{}">{}</td><td class="num" data-sort="{}">{}</td>)",
                 size, html_escape(format_bytes(size)), line_count, line_count);
  // The original's name is shown for duplicates alone; a duplicate without a recorded original
  // gets an empty cell. The findings cell uses the default limit of four badges.
  fmt::format_to(Out(row), "<td>{}</td><td>{}</td></tr>\n",
                 duplicate ? html_escape(report.duplicate_of.value_or("")) : "",
                 top_findings_html(report, lang));
  return row;
}

}  // namespace

// The `active` names are fixed German file names in both languages, so they must not be translated
// along with the title.
std::string summary_page(std::string_view lang, std::string_view active, std::string_view title,
                         const SiteFigures& figures, std::string_view body) {
  // The frame holds pointers into `figures` and views of the arguments, which is enough because
  // they all outlive this call. Designated initializers must follow the order in which PageFrame
  // declares its members. The folder list is linked one level up, the exposure page in the same
  // folder.
  return page_shell(PageFrame{.lang = lang,
                              .active = active,
                              .title = title,
                              .timeline_events = &figures.timeline_events,
                              .min_date = figures.min_date,
                              .max_date = figures.max_date,
                              .log_summary = &figures.log_summary,
                              .folder_list = &figures.folder_list,
                              .folder_href = "../log-ordner.txt",
                              .exposure_href = "belichtungen.html"},
                    body);
}

// The pointers must not be null, as each is dereferenced. Without logs the result is the count 0
// with an empty table body.
std::string hover_log_table(std::span<const Report* const> logs, std::string_view lang) {
  // The sort works on a copy of the pointers, so the order in the caller's statistic, on which
  // example_message relies, stays untouched.
  std::vector<const Report*> newest(logs.begin(), logs.end());
  sort_newest_first(newest);
  std::string box;
  // The tabindex lets the keyboard focus the count, which a plain span would not allow.
  fmt::format_to(Out(box),
                 R"(<span class="hover-logs finding-log-count" tabindex="0">)"
                 R"(<span class="count">{}</span><span class="tooltip"><table>)",
                 newest.size());
  append_table_head(box, {head_cell(ui_texts(lang)(UiKey::date)), head_cell("Log")});
  box += "<tbody>";
  for (const Report* log : newest) {
    const std::string name(last_path_component(log->relpath));
    fmt::format_to(Out(box), "<tr><td>{}</td><td>{}</td></tr>", date_badge(*log),
                   source_log_link(*log, "../", name));
  }
  box += "</tbody></table></span></span>";
  return box;
}

// Sorts first and cuts afterwards, because the stored order need not follow the counts. With
// stored counts 5, 2, 9, 2, 1 and a limit of 4, the badges show 9, 5, 2, 2.
std::string top_findings_html(const Report& report, std::string_view lang, size_t limit) {
  std::vector<std::pair<std::string, int64_t>> counts = shown_category_counts(report).items;
  // A stable sort is needed for equal counts to keep their stored order; std::sort could change
  // it.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (counts.size() > limit) counts.resize(limit);
  if (counts.empty()) return std::string(ui_texts(lang)(UiKey::no_findings));
  std::string badges;
  for (const auto& [category, count] : counts) {
    // The blank goes in before every badge but the first, so the text neither starts nor ends with
    // one.
    if (!badges.empty()) badges += ' ';
    badges += finding_badge(category, lang, count);
  }
  return badges;
}

// Serves both the overview and the findings page. The flag must steer three places alike: the head
// cell, the cell in each row and the colspan of the empty row.
std::string findings_table(std::span<const CategoryStat> stats, std::string_view lang,
                           bool include_example) {
  const UiTexts t = ui_texts(lang);
  std::string out;
  fmt::format_to(Out(out),
                 "<p class=\"table-help\">{}</p>\n<div class=\"table-wrap\"><table class=\"sortable\">",
                 html_escape(t(UiKey::overview_help)));
  const std::string severity = html_escape(t(UiKey::severity));
  // Without examples the last entry is an empty string and adds no head cell, which leaves four
  // columns instead of five.
  append_table_head(out, {fmt::format(R"(<th title="{}">{}</th>)", severity, severity),
                          head_cell(t(UiKey::finding)), head_cell(t(UiKey::messages)),
                          R"(<th title="Hover">Logs</th>)",
                          include_example ? head_cell(t(UiKey::example)) : ""});
  out += "<tbody>\n";
  for (const CategoryStat& stat : stats) {
    append_finding_row_start(out, "finding-row", stat.category);
    append_finding_cells(out, stat, lang);
    // The shared cells leave the row open, so the fifth cell can still be added before the closing
    // tr.
    if (include_example) fmt::format_to(Out(out), "<td>{}</td>", example_message(stat));
    out += "</tr>\n";
  }
  if (stats.empty()) append_empty_row(out, include_example ? 5 : 4, t(UiKey::no_findings));
  out += "</tbody></table></div>";
  return out;
}

std::string render_overview(std::string_view lang, std::span<const Report> reports,
                            std::span<const CategoryStat> stats, const SiteFigures& figures) {
  const UiTexts t = ui_texts(lang);
  // Duplicates are left out of the sums so that the messages of a copied log do not count twice.
  // They still count in the card of found logs.
  const std::vector<const Report*> active = duplicates_only(reports, false);
  LogCounts totals;
  for (const Report* report : active) {
    const LogCounts counts = counts_for(*report);
    // Saturating addition holds a sum at the limit of its type, so huge counts cannot wrap round
    // to a small or negative number.
    totals.errors = saturating_add(totals.errors, counts.errors);
    totals.warnings = saturating_add(totals.warnings, counts.warnings);
    totals.hints = saturating_add(totals.hints, counts.hints);
  }
  struct Metric {
    int64_t number;
    UiKey label;
    std::string_view hook;  // the data-metric that the browser script recomputes
  };
  // With 10 reports of which 3 are duplicates, the first three cards show 10, 7 and 3. The casts
  // are required because braces do not allow narrowing from size_t to int64_t. Cards with an empty
  // hook get no data-metric attribute.
  const Metric metrics[] = {
      {static_cast<int64_t>(reports.size()), UiKey::all_logs, ""},
      {static_cast<int64_t>(active.size()), UiKey::active_logs, "active_logs"},
      {static_cast<int64_t>(reports.size() - active.size()), UiKey::duplicate_logs, ""},
      {totals.errors, UiKey::errors, "errors"},
      {totals.warnings, UiKey::warnings, "warnings"},
      {totals.hints, UiKey::hints, "hints"},
  };

  std::string body;
  // The time is taken when the page is rendered, so two runs over the same logs can give different
  // HTML.
  fmt::format_to(Out(body), "<p class=\"meta\">{} {}. Version {}.</p>\n<div class=\"cards\">",
                 html_escape(t(UiKey::created)), local_timestamp(std::time(nullptr)), VERSION);
  for (const Metric& metric : metrics) {
    // The attribute brings its own leading blank because the format below places it directly after
    // the class attribute.
    const std::string hook =
        metric.hook.empty() ? "" : fmt::format(R"( data-metric="{}")", metric.hook);
    fmt::format_to(Out(body), R"(<div class="metric"{}><b>{}</b><span>{}</span></div>)", hook,
                   metric.number, html_escape(t(metric.label)));
  }
  // The table shows the statistics as passed in; they are not derived from `reports` here. The
  // caller must build both from the same logs for cards and table to agree.
  fmt::format_to(Out(body), "</div>\n<h2>{}</h2>\n{}\n{}", html_escape(t(UiKey::overview)),
                 local_search_box(lang), findings_table(stats, lang, false));
  // The title is a temporary string passed as a view. It lives until the end of this statement,
  // which covers the whole call.
  return summary_page(lang, "index.html",
                      fmt::format("{} - {}", t(UiKey::title), t(UiKey::overview)), figures, body);
}

std::string render_findings(std::string_view lang, std::span<const CategoryStat> stats,
                            const SiteFigures& figures) {
  const UiTexts t = ui_texts(lang);
  const std::string body = fmt::format("<h2>{}</h2>\n{}", html_escape(t(UiKey::findings)),
                                       findings_table(stats, lang, true));
  return summary_page(lang, "befunde.html", t(UiKey::findings), figures, body);
}

std::string render_logs(std::string_view lang, std::span<const Report> reports,
                        const DetailLinks& detail_links, const SiteFigures& figures) {
  const UiTexts t = ui_texts(lang);
  std::string body;
  // Opens the table and its wrapper, which are closed after the loop; the rows in between must be
  // complete.
  fmt::format_to(Out(body),
                 "<section class=\"log-select-box\"><h2>{}</h2><p>{}</p></section>\n{}\n"
                 "<p class=\"table-help\">{}</p>\n<div class=\"table-wrap\"><table class=\"sortable\">",
                 html_escape(t(UiKey::log_selection_title)),
                 html_escape(t(UiKey::log_selection_help)), local_search_box(lang),
                 html_escape(t(UiKey::logs_help)));
  // These 13 cells name the columns in the order in which log_row writes them.
  append_table_head(body, {head_cell(t(UiKey::select_log)), head_cell(t(UiKey::date)),
                           head_cell("Log"), head_cell(t(UiKey::source_log)),
                           head_cell(t(UiKey::type)), head_cell(t(UiKey::status)),
                           head_cell(t(UiKey::errors)), head_cell(t(UiKey::warnings)),
                           head_cell(t(UiKey::hints)), head_cell(t(UiKey::size)),
                           head_cell(t(UiKey::rows)), head_cell(t(UiKey::duplicate)),
                           head_cell(t(UiKey::top_findings))});
  body += "<tbody>\n";
  for (const Report* report : newest_first(reports)) {
    body += log_row(*report, detail_links, lang, t);
  }
  body += "</tbody></table></div>";
  return summary_page(lang, "logs.html", t(UiKey::logs), figures, body);
}

std::string render_duplicates(std::string_view lang, std::span<const Report> reports,
                              const SiteFigures& figures) {
  const UiTexts t = ui_texts(lang);
  // Not const, because the pointers are sorted in place in the next step; the reports themselves
  // do not move.
  std::vector<const Report*> duplicates = duplicates_only(reports, true);
  sort_newest_first(duplicates);
  std::string body;
  fmt::format_to(Out(body),
                 "{}\n<p class=\"table-help\">{}</p>\n<div class=\"table-wrap\"><table class=\"sortable\">",
                 local_search_box(lang), html_escape(t(UiKey::duplicates_help)));
  append_table_head(body, {head_cell(t(UiKey::date)), head_cell("Log"), head_cell(t(UiKey::path)),
                           head_cell(t(UiKey::duplicate_of)), head_cell(t(UiKey::size))});
  body += "<tbody>\n";
  for (const Report* report : duplicates) {
    // These rows have the date and search hooks but neither the log-row class nor a data-log-id,
    // so they are not tied to the log selection as the rows of the logs page are.
    fmt::format_to(Out(body),
                   R"(<tr class="filter-row" data-search-row data-date="{}"><td>{}</td><td>{}</td>)"
                   R"(<td class="path">{}</td><td class="path">{}</td><td class="num">{}</td></tr>)"
                   "\n",
                   html_escape(date_value(*report)), date_badge(*report),
                   source_log_link(*report, "../"), html_escape(report->relpath),
                   html_escape(report->duplicate_of.value_or("")),
                   html_escape(format_bytes(report->size)));
  }
  if (duplicates.empty()) append_empty_row(body, 5, t(UiKey::no_duplicates));
  body += "</tbody></table></div>";
  return summary_page(lang, "duplikate.html", t(UiKey::duplicates), figures, body);
}

std::string render_columns(std::string_view lang, const SiteFigures& figures) {
  struct Column {
    UiKey name;
    std::string_view meaning;  // the same English sentence in both languages
  };
  // Names are kept as keys and not as text, because the table is fixed at compile time while the
  // language is known only when the page is rendered.
  constexpr Column kColumns[] = {
      {UiKey::date, "Log date used for filtering and sorting."},
      {UiKey::top_findings, "colored categories with hover explanations."},
      {UiKey::duplicate, "duplicate logs are visible but excluded from totals."},
      {UiKey::nina_output, "first NINA line is shown; additional context appears on hover."},
  };
  const UiTexts t = ui_texts(lang);
  std::string body =
      fmt::format("<p class=\"table-help\">{}</p>\n<ul>", html_escape(t(UiKey::columns_help)));
  // The name is escaped but the meaning is inserted as it stands, so a new sentence must not
  // contain characters such as < or &.
  for (const Column& column : kColumns) {
    fmt::format_to(Out(body), "<li>{}: {}</li>", html_escape(t(column.name)), column.meaning);
  }
  body += "</ul>";
  return summary_page(lang, "spalten.html", t(UiKey::columns), figures, body);
}

// A weight of 3 or more is high and 2 is medium; anything else, also a weight below 1, is low. The
// class follows the weight alone, so the total never changes the colour group. The returned view
// points at a string literal and stays valid.
RecommendationPriority recommendation_priority(Severity severity, int64_t total) {
  const int64_t weight = severity_row(severity).weight;
  const std::string_view css_class = weight >= 3   ? "priority-high"
                                     : weight == 2 ? "priority-medium"
                                                   : "priority-low";
  // Weight 2 with a total of 150 scores 200150. With a total of 250000 the cap gives 299999, still
  // below the 300000 that weight 3 has with a total of 0. Two totals at or above the cap tie
  // within one severity.
  return {weight * 100000 + std::min(total, kPriorityTotalCap), css_class};
}

std::string render_recommendations(std::string_view lang, std::span<const CategoryStat> stats,
                                   const SiteFigures& figures) {
  const UiTexts t = ui_texts(lang);
  struct Ranked {
    const CategoryStat* stat;
    RecommendationPriority priority;
  };
  // Pairs each statistic with its score, so the score is computed once and not in every
  // comparison. The pointers refer to the caller's span, which must not change while they are in
  // use.
  std::vector<Ranked> ranked;
  for (const CategoryStat& stat : stats) {
    ranked.push_back({&stat, recommendation_priority(severity_for_category(stat.category),
                                                     stat.total)});
  }
  // Stability keeps the caller's order for equal scores, including those made equal by the cap.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.priority.score > b.priority.score;
  });

  std::string body;
  fmt::format_to(Out(body),
                 "<p class=\"table-help recommendation-note\">{}</p>\n"
                 "<div class=\"table-wrap\"><table class=\"sortable\">",
                 html_escape(t(UiKey::recommendations_help)));
  append_table_head(body, {head_cell(t(UiKey::priority)), head_cell(t(UiKey::severity)),
                           head_cell(t(UiKey::finding)), head_cell(t(UiKey::messages)),
                           head_cell("Logs"), head_cell(t(UiKey::action))});
  body += "<tbody>\n";
  // Numbers are given after sorting, so they state the rank. Sorting by this column in the browser
  // brings back the original order.
  int64_t number = 0;
  for (const Ranked& row : ranked) {
    ++number;
    append_finding_row_start(body, fmt::format("finding-row {}", row.priority.css_class),
                             row.stat->category);
    // The rank comes first, then the four shared cells, then the action: six cells, matching the
    // head and the colspan of the empty row.
    fmt::format_to(Out(body), R"(<td class="num" data-sort="{}">{}</td>)", number, number);
    append_finding_cells(body, *row.stat, lang);
    fmt::format_to(Out(body), "<td>{}</td></tr>\n",
                   html_escape(action_for_category(row.stat->category, lang)));
  }
  if (ranked.empty()) append_empty_row(body, 6, t(UiKey::no_findings));
  body += "</tbody></table></div>";
  return summary_page(lang, "empfehlungen.html", t(UiKey::recommendations_title), figures, body);
}

}  // namespace kessalo
