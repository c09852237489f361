#include "site/exposure_pages.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "analysis/exposure_compaction.h"
#include "analysis/exposure_spill.h"
#include "base/text.h"
#include "report/report_figures.h"
#include "site/detail_pages.h"
#include "site/exposure_display.h"
#include "site/page_frame.h"
#include "site/page_output.h"
#include "site/page_parts.h"
#include "site/site_figures.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

constexpr int kExposureColumns = 11;

// The non-duplicate reports, newest first, each with its compacted
// exposures.
std::vector<std::pair<const Json*, Json>> newest_log_exposures(std::span<const Json> reports) {
  std::vector<const Json*> active;
  for (const Json& report : reports) {
    if (!flag_of(report, "is_duplicate")) active.push_back(&report);
  }
  sort_newest_first(active);
  std::vector<std::pair<const Json*, Json>> logs;
  logs.reserve(active.size());
  for (const Json* report : active) logs.emplace_back(report, exposures_for_report(*report));
  return logs;
}

LogExposureSummary log_summary(const Json& report, const Json& exposures) {
  auto [first, last] = exposure_date_range(exposures, report_date_range(report));
  return {&report, exposures.size(), std::move(first), std::move(last)};
}

// The summary of every log, and their exposures merged newest first by
// (timestamp, path); equal pairs keep the newest-first order of their logs.
ExposureListing listing_of(std::vector<std::pair<const Json*, Json>>&& logs) {
  ExposureListing listing;
  Json::array_t items;
  for (auto& [report, exposures] : logs) {
    listing.logs.push_back(log_summary(*report, exposures));
    for (Json& item : exposures) items.push_back(std::move(item));
  }
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(items.size());
  for (const Json& item : items) {
    keys.emplace_back(text_of(item, "timestamp"), text_of(item, "path"));
  }
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] > keys[b]; });
  listing.items = Json::array();
  for (size_t i : order) listing.items.push_back(std::move(items[i]));
  return listing;
}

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

void append_exposure_row(std::string& out, const Json& item, std::string_view lang) {
  const std::string timestamp = text_of(item, "timestamp");
  const std::string date = html_escape(utf8_prefix(timestamp, 10));
  const std::string time = html_escape(time_value_from_ts(timestamp));
  fmt::format_to(Out(out),
                 R"(<tr class="filter-row" data-search-row data-date="{0}"><td class="nowrap" )"
                 R"(data-sort="{0}">{0}</td><td data-sort="{1}"><span title="{2}">{1}</span></td>)",
                 date, time, html_escape(timestamp));
  fmt::format_to(Out(out), "<td>{}</td><td>{}</td>", html_escape(text_of(item, "frame_type")),
                 html_escape(format_exposure_value(text_of(item, "exposure"))));
  for (std::string_view key : {"filter", "gain", "offset", "bin"}) {
    fmt::format_to(Out(out), "<td>{}</td>", html_escape(text_of(item, key)));
  }
  fmt::format_to(Out(out), R"(<td class="num">{}</td><td class="num">{}</td><td class="path">{})",
                 html_escape(text_of(item, "width")), html_escape(text_of(item, "height")),
                 path_break_html(text_of(item, "path")));
  if (const int64_t messages = int_of(item, "message_count"); messages > 1) {
    fmt::format_to(Out(out), R"(<br><span class="small">{} {}</span>)", messages,
                   lang == "en" ? "messages" : "Meldungen");
  }
  out += "</td></tr>\n";
}

void append_exposure_rows(PageOutput& out, const Json& exposures, std::string_view lang) {
  bool any = false;
  for (const Json& item : exposures) {
    if (!item.is_object()) continue;
    append_exposure_row(out.text, item, lang);
    flush_when_full(out);
    any = true;
  }
  if (!any) append_empty_row(out.text, kExposureColumns, lang);
}

void append_exposure_table(PageOutput& out, const Json& exposures, std::string_view lang) {
  fmt::format_to(Out(out.text),
                 "<div class=\"table-wrap\"><table class=\"sortable\"><thead>{}</thead><tbody>\n",
                 exposure_table_header(lang));
  append_exposure_rows(out, exposures, lang);
  out.text += "</tbody></table></div>";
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
    if (log.count == 0) continue;
    any = true;
    const Json& report = *log.report;
    std::string label = text_of(report, "path");
    if (label.empty()) label = text_of(report, "relpath");
    if (label.empty()) label = std::string(last_path_component(report_id(report)));
    const std::string first_day = html_escape(log.first_day);
    const std::string last_day = html_escape(log.last_day);
    fmt::format_to(Out(table),
                   R"(<tr class="filter-row" data-search-row data-date="{0}">)"
                   R"(<td class="path">{1}</td><td class="num" data-sort="{2}">{2}</td>)"
                   R"(<td class="nowrap" data-sort="{0}">{0}</td>)"
                   R"(<td class="nowrap" data-sort="{3}">{3}</td></tr>)"
                   "\n",
                   first_day, source_log_link(report, "../", label), log.count, last_day);
  }
  if (!any) append_empty_row(table, 4, lang);
  table += "</tbody></table></div></section>";
  return table;
}

std::string exposures_help(std::string_view lang) {
  return fmt::format(R"(<p class="table-help exposure-help">{}</p>)",
                     html_escape(ui_texts(lang)(UiKey::exposures_help)));
}

}  // namespace

Json exposures_for_report(const Json& report) {
  return compact_exposure_items(report_exposures(report), EXPOSURE_CONTENT_LIMIT);
}

ExposureListing exposure_listing(std::span<const Json> reports) {
  return listing_of(newest_log_exposures(reports));
}

std::pair<std::string, std::string> exposure_date_range(
    const Json& exposures, const std::pair<std::string, std::string>& fallback) {
  std::set<std::string> days;
  for (const Json& item : exposures) {
    const std::string timestamp = text_of(item, "timestamp");
    if (!timestamp.empty()) days.emplace(utf8_prefix(timestamp, 10));
  }
  if (days.empty()) {
    return {std::string(utf8_prefix(fallback.first, 10)),
            std::string(utf8_prefix(fallback.second, 10))};
  }
  return {*days.begin(), *days.rbegin()};
}

std::string exposure_table_header(std::string_view lang) {
  return head_cells(lang, {UiKey::date, UiKey::time, UiKey::frame_type, UiKey::exposure,
                           UiKey::filter, UiKey::gain, UiKey::offset, UiKey::bin, UiKey::width,
                           UiKey::height, UiKey::exposure_path});
}

std::string exposure_rows(const Json& exposures, std::string_view lang) {
  PageOutput out;
  append_exposure_rows(out, exposures, lang);
  return std::move(out.text);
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

std::string render_exposure_section(const Json& report, const Json& exposures,
                                    std::string_view lang) {
  PageOutput out;
  const LogExposureSummary log = log_summary(report, exposures);
  fmt::format_to(Out(out.text), "<h2>{}</h2>\n{}\n{}\n{}\n",
                 html_escape(ui_texts(lang)(UiKey::exposures)),
                 summary_table(std::span(&log, 1), lang, true), exposures_help(lang),
                 exposure_database_note(lang));
  append_exposure_table(out, exposures, lang);
  return std::move(out.text);
}

void render_exposures_page(PageOutput& out, std::string_view lang,
                           const ExposureListing& listing, const SiteFigures& figures) {
  const std::string summary = summary_table(listing.logs, lang, false);
  const auto [first_day, last_day] =
      exposure_date_range(listing.items, {figures.min_date, figures.max_date});
  const PageFrame frame{.lang = lang,
                        .active = "belichtungen.html",
                        .title = ui_texts(lang)(UiKey::exposures),
                        .min_date = first_day,
                        .max_date = last_day,
                        .log_summary = &figures.log_summary,
                        .folder_list = &figures.folder_list,
                        .folder_href = "../log-ordner.txt",
                        .show_timeline = false};
  append_framed_page(out, frame, [&](PageOutput& body) {
    fmt::format_to(Out(body.text), "{}\n{}\n{}\n{}\n", local_search_box(lang), summary,
                   exposures_help(lang), exposure_database_note(lang));
    append_exposure_table(body, listing.items, lang);
  });
}

}  // namespace kessalo
