/*
 * Builds the HTML pages of one log and writes them into the logs folder of each language.
 * detail_log_for gathers rows, exposures and section links into a DetailLog, and write_log_pages
 * turns that into files. What the pages share (timeline, date bounds, filter bar) is made up front
 * as one LogPageParts per language, and row markup is made once where the languages allow it. Each
 * writer then wraps its own body in the common frame through append_framed_page. A log's size
 * decides the layout: rows inline, or links to section pages plus a page that embeds them all.
 */
#include "site/detail_pages.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "base/calendar_day.h"
#include "base/saturating.h"
#include "base/text.h"
#include "base/format_bytes.h"
#include "report/report_figures.h"
#include "site/exposure_pages.h"
#include "site/page_frame.h"
#include "site/page_output.h"
#include "site/page_parts.h"
#include "site/page_script.h"
#include "site/script_data.h"
#include "site/record_table.h"
#include "site/summary_pages.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

// Passed to top_findings_html by log_card.
constexpr size_t kTopFindingLimit = 10;

// Problem rows of one stretch of time, drawn as one tick.
struct TimelineBucket {
  std::string first;  // timestamps of its first and last row, in file order
  std::string last;
  // Also tells problem_buckets whether the bucket is new: at 0, first has not been set yet.
  int64_t count = 0;
  // Holds at most kBucketNames entries, each with a different pair of level and source. They are
  // row views, so timeline_events_of reads them while log.entries still exists.
  std::vector<LogRowView> names;  // the rows whose "level source" name it shows
  bool more_names = false;           // further names were left out
};
// Names shown in the tooltip of a merged tick.
constexpr size_t kBucketNames = 3;

// The mode buttons of the detail filter bar; the first one is active on a
// fresh page.
struct ModeButton {
  std::string_view mode;
  UiKey label;
};
// The order matters: filter_controls marks the element at the start of this array as active.
constexpr ModeButton kModeButtons[] = {
    {"all", UiKey::all_rows}, {"noerror", UiKey::without_errors}, {"error", UiKey::only_errors}};

// What the detail, section and all-sections pages of one log share; made
// once per log and language, since every section page repeats it.
struct LogPageParts {
  // Raw text, so each page body escapes it when it puts it into markup.
  std::string file_name;
  // The frame receives a pointer to this string, so the parts must outlive the writing of the
  // page.
  std::string timeline_events;  // script data
  std::pair<std::string, std::string> date_range;
  // Finished markup with translated labels, which is why there is one LogPageParts per language.
  std::string filter_bar;
};

using HeadingCounts = std::vector<std::pair<std::string, int64_t>>;

std::string log_file_name(const Report& report) {
  return std::string(last_path_component(report.relpath));
}

std::string filter_controls(const DetailLog& log, const HeadingCounts& headings,
                            std::string_view lang);

// The markup of the rows of one table in each language, made once when the
// rows read alike in all of them.
class RowsMarkup {
 public:
  // Covers the rows from first up to but not including last. langs must name at least one
  // language, because rows that read alike are rendered with langs[0] and that one result serves
  // every index.
  RowsMarkup(const LogRows& rows, size_t first, size_t last,
             std::span<const std::string_view> langs)
      : alike_(record_rows_read_alike(rows, first, last)) {
    markup_.resize(alike_ ? 1 : langs.size());
    for (size_t i = 0; i < markup_.size(); ++i) {
      append_record_rows(markup_[i], rows, first, last, langs[i]);
    }
  }
  // The markup in the language `lang_index` of the languages given.
  const std::string& in(size_t lang_index) const { return markup_[alike_ ? 0 : lang_index]; }

 private:
  // Declared before markup_ because members are initialised in this order and the constructor body
  // sizes markup_ by it.
  bool alike_;
  std::vector<std::string> markup_;
};

// Takes rows as finished markup and adds it unescaped. The flush check comes after the closing
// tag, so the buffer takes in a whole table before it is tested.
void append_record_table(PageOutput& out, std::string_view lang, const std::string& rows) {
  out.text += record_table_start(lang);
  out.text += rows;
  out.text += RECORD_TABLE_END;
  flush_when_full(out);
}

// Pads with zeros and never cuts: 7 becomes "007" and 1234 stays "1234". File names and visible
// labels both use it, so they show the same number.
std::string three_digits(int64_t index) { return fmt::format("{:03}", index); }

// The frame of every page of one log.
PageFrame log_frame(std::string_view lang, std::string_view title, const LogPageParts& parts,
                    const std::vector<std::string>& folder_list, const std::string& language_href) {
  // The frame keeps pointers to the timeline script and the folder list instead of copies, so both
  // must live until the page is written. Log pages lie two folders below the output folder, in
  // <lang>/logs, so "../" leads to the language folder and "../../" to the output folder.
  return PageFrame{.lang = lang,
                   .active = "logs.html",
                   .title = title,
                   .timeline_events = &parts.timeline_events,
                   .min_date = parts.date_range.first,
                   .max_date = parts.date_range.second,
                   .rel_prefix = "../",
                   .show_date_filter = false,
                   .folder_list = &folder_list,
                   .folder_href = "../../log-ordner.txt",
                   .exposure_href = "../belichtungen.html",
                   .language_href = language_href};
}

// The same page of the other language keeps its file name.
std::string language_href(std::string_view lang, std::string_view page_file) {
  // From "de" the page x.html links to "../../en/logs/x.html"; any language other than "en" also
  // leads to "en". This works because page names are built from the slug and the section index,
  // never from the language.
  return fmt::format("../../{}/logs/{}", lang == "en" ? "de" : "en", page_file);
}

std::string log_card(const Report& report, std::string_view file_name, std::string_view lang,
                     const UiTexts& t) {
  // Escaped once here, then used for both the data-date attribute and the visible badge.
  const std::string date = html_escape(date_value(report));
  const StatusPair status = status_for(report);
  const LogCounts counts = counts_for(report);
  std::string card;
  fmt::format_to(Out(card),
                 R"(<article class="log-card filter-card" data-date="{0}"><div class="log-head">)"
                 R"(<span class="date-badge">{0}</span><span class="pill {1}">{2}</span>)"
                 "<h3>{3}</h3></div>\n",
                 date, html_escape(status.status_class), html_escape(status.word),
                 html_escape(file_name));
  // The result of source_log_link goes in as markup; the text fields beside it are escaped one by
  // one.
  fmt::format_to(Out(card),
                 "<p class=\"small\">{} \u00b7 {} \u00b7 Version {} \u00b7 {} \u00b7 {} {}</p>\n",
                 source_log_link(report, "../../", report.relpath), html_escape(report.group),
                 html_escape(report.version), html_escape(format_bytes(report.size)),
                 report.line_count,
                 html_escape(t(UiKey::rows)));
  fmt::format_to(Out(card),
                 "<p><b>{}:</b> {} \u00b7 <b>{}:</b> {} \u00b7 <b>{}:</b> {}</p>\n"
                 "<p>{}</p>\n</article>\n",
                 html_escape(t(UiKey::errors)), counts.errors, html_escape(t(UiKey::warnings)),
                 counts.warnings, html_escape(t(UiKey::hints)), counts.hints,
                 top_findings_html(report, lang, kTopFindingLimit));
  return card;
}

// `rows` is the markup of the log's rows when the page shows them.
void append_detail_body(PageOutput& out, std::string_view lang, const DetailLog& log,
                        const LogPageParts& parts, const std::string* rows) {
  // Each data-tab value of a button has a panel with the same data-panel value, so a renamed tab
  // has to change in both places. The exposures panel starts hidden, matching the button that
  // starts active.
  const UiTexts t = ui_texts(lang);
  const Report& report = *log.report;
  out.text += log_card(report, parts.file_name, lang, t);
  fmt::format_to(Out(out.text),
                 "<section class=\"tabs\">\n"
                 R"(<div class="tab-list primary-tabs" role="tablist">)"
                 R"(<button class="tab-button active" type="button" data-tab="logs">{}</button>)"
                 R"(<button class="tab-button" type="button" data-tab="exposures">{}</button>)"
                 "</div>"
                 "\n<section class=\"tab-panel\" data-panel=\"logs\">\n<h2>{}</h2>\n"
                 "<p class=\"table-help\">{}</p>\n{}\n",
                 html_escape(t(UiKey::logs)), html_escape(t(UiKey::exposures)),
                 html_escape(t(UiKey::all_log_rows)), html_escape(t(UiKey::detail_help)),
                 parts.filter_bar);
  // A null pointer covers two cases, a log cut into sections and a log whose rows were not
  // captured; section_link_panel tells them apart.
  if (rows == nullptr) {
    out.text += section_link_panel(log, lang);
  } else {
    append_record_table(out, lang, *rows);
  }
  out.text += "\n</section>\n<section class=\"tab-panel\" data-panel=\"exposures\" hidden>\n";
  append_exposure_section(out, report, log.exposures, lang);
  out.text += "\n</section>\n</section>";
}

// The slug is also the file name of the page, so it serves as the target for the language link.
void write_detail(PageOutput& out, std::string_view lang, const DetailLog& log,
                  const LogPageParts& parts, const std::vector<std::string>& folder_list,
                  std::string_view detail_slug, const std::string* rows) {
  append_framed_page(
      out, log_frame(lang, parts.file_name, parts, folder_list, language_href(lang, detail_slug)),
      [&](PageOutput& body) { append_detail_body(body, lang, log, parts, rows); });
}

// The rows of a section: the section's index counts from 1.
std::pair<size_t, size_t> section_rows(const DetailLog& log, const SectionLink& section) {
  // A SectionLink that was never filled has index 0; without the clamp, index - 1 would turn into
  // a huge size_t.
  const int64_t index = std::max<int64_t>(section.index, 1);
  // With 25000 rows, section 3 starts at min(20000, 25000) = 20000 and ends at min(30000, 25000) =
  // 25000. An index past the last section gives an empty range at the end of the log.
  const size_t first = std::min(static_cast<size_t>(index - 1) * DETAIL_SECTION_ROW_LIMIT,
                                log.entries.size());
  return {first, std::min(first + DETAIL_SECTION_ROW_LIMIT, log.entries.size())};
}

// Writes one section page from row markup the caller has already made, with a link back to the
// detail page above the table. The filter bar is the one of the whole log, not of this section.
void write_section(PageOutput& out, std::string_view lang, const LogPageParts& parts,
                   const std::vector<std::string>& folder_list, std::string_view detail_slug,
                   const SectionLink& section, const std::string& rows) {
  const UiTexts t = ui_texts(lang);
  // The same clamp as in section_rows, so the number in the title matches the rows shown.
  const int64_t index = std::max<int64_t>(section.index, 1);
  const std::string label = fmt::format("{} {}", t(UiKey::section), three_digits(index));
  // Built from unescaped parts; the body escapes the file name and the label separately.
  const std::string title = fmt::format("{} - {}", parts.file_name, label);
  append_framed_page(
      out, log_frame(lang, title, parts, folder_list, language_href(lang, section.href)),
      [&](PageOutput& body) {
        fmt::format_to(Out(body.text),
                       "<p><a href=\"{}\">{}</a></p>\n<h2>{} - {}</h2>\n"
                       "<p class=\"table-help\">{}</p>\n{}\n",
                       html_escape(detail_slug), html_escape(parts.file_name),
                       html_escape(t(UiKey::all_log_rows)), html_escape(label),
                       html_escape(t(UiKey::detail_help)), parts.filter_bar);
        append_record_table(body, lang, rows);
      });
}

// The page holds no rows of its own: it loads each section page in an iframe, so those files must
// exist beside it under the names in section_links.
void write_all_sections(PageOutput& out, std::string_view lang, const DetailLog& log,
                        const LogPageParts& parts, const std::vector<std::string>& folder_list,
                        std::string_view detail_slug) {
  const UiTexts t = ui_texts(lang);
  const std::string title = fmt::format("{} - {}", parts.file_name, t(UiKey::all_sections));
  const std::string page_file = all_sections_href(detail_slug);
  append_framed_page(
      out, log_frame(lang, title, parts, folder_list, language_href(lang, page_file)),
      [&](PageOutput& body) {
        fmt::format_to(Out(body.text),
                       "<p><a href=\"{}\">{}</a></p>\n<section class=\"panel section-warning\">"
                       "<p>{}</p></section>\n",
                       html_escape(detail_slug), html_escape(parts.file_name),
                       html_escape(t(UiKey::all_sections_warning)));
        for (const SectionLink& section : log.section_links) {
          const std::string label =
              html_escape(fmt::format("{} {}", t(UiKey::section), three_digits(section.index)));
          // The src is a bare file name, resolved in the same logs folder. The label is already
          // escaped because it also fills the title attribute.
          fmt::format_to(Out(body.text),
                         "<h2>{0}</h2>\n<iframe class=\"section-frame\" src=\"{1}\" "
                         "title=\"{0}\"></iframe>\n",
                         label, html_escape(section.href));
        }
      });
}

// Seconds since 1970 of a log timestamp (YYYY-MM-DDTHH:MM:SS, a fraction
// ignored), or nothing when it has another form.
std::optional<int64_t> timestamp_seconds(std::string_view timestamp) {
  // The length is tested first, so the fixed positions read below, up to 18, lie inside the text.
  // The form of the date part is left to parse_iso_day.
  if (timestamp.size() < 19 || timestamp[10] != 'T' || timestamp[13] != ':' ||
      timestamp[16] != ':') {
    return std::nullopt;
  }
  // Reads the two characters at the given position as a number.
  auto number = [&](size_t at) -> std::optional<int> {
    int value = 0;
    const char* end = timestamp.data() + at + 2;
    const auto [stop, error] = std::from_chars(timestamp.data() + at, end, value);
    // The parse must use up both characters: "5x" stops after one and counts as unreadable.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
  };
  const auto day = parse_iso_day(timestamp.substr(0, 10));
  const auto hour = number(11), minute = number(14), second = number(17);
  if (!day || !hour || !minute || !second) return std::nullopt;
  const int64_t days = day->time_since_epoch().count();
  // 1970-01-02T01:00:05 gives 1 * 86400 + 1 * 3600 + 0 * 60 + 5 = 90005. Whatever follows the
  // seconds, a time zone included, has no effect on the result.
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// Compares just the two fields that make up the shown name, so rows with different messages still
// count as one name.
bool has_name(const LogRowView& named, const LogRowView& row) {
  return named.level == row.level && named.source == row.source;
}

// The problem rows of a log with a timestamp, merged into at most
// TIMELINE_BUCKETS buckets of equal time over their span (one more for rows
// whose timestamp cannot be read), in time order. An error storm of one
// line per second for hours would otherwise put hundreds of thousands of
// events on the page, and on each of its section pages again.
std::vector<TimelineBucket> problem_buckets(const LogRows& rows) {
  // Two passes are needed, since the width of a bucket depends on the whole span. This first one
  // finds the earliest and latest readable time of the problem rows.
  std::optional<int64_t> earliest;
  std::optional<int64_t> latest;
  for (size_t i = 0; i < rows.size(); ++i) {
    const LogRowView row = rows[i];
    // The second pass must skip exactly the same rows. Then a readable time there means that
    // earliest is set and no later than that time.
    if (row.timestamp.empty() || !is_problem_row(row)) continue;
    if (const auto seconds = timestamp_seconds(row.timestamp)) {
      earliest = std::min(earliest.value_or(*seconds), *seconds);
      latest = std::max(latest.value_or(*seconds), *seconds);
    }
  }
  // Real bucket indexes start at 0, so rows with an unreadable time gather in a bucket of their
  // own that sorts before the others.
  constexpr int64_t kUnreadTime = -1;
  // Adding TIMELINE_BUCKETS before dividing makes the width one more than span / 500 rounded down,
  // which keeps the last index below 500. A span of 3600 seconds gives 4100 / 500 = 8 and a last
  // index of 450; a span of 500 gives width 2 and a last index of 250.
  const int64_t width =
      earliest ? std::max<int64_t>(1, (*latest - *earliest + TIMELINE_BUCKETS) / TIMELINE_BUCKETS)
               : 1;
  // Keyed by bucket index, so iteration runs in time order and stretches without problems take no
  // entry.
  std::map<int64_t, TimelineBucket> buckets;
  for (size_t i = 0; i < rows.size(); ++i) {
    const LogRowView row = rows[i];
    if (row.timestamp.empty() || !is_problem_row(row)) continue;
    const auto seconds = timestamp_seconds(row.timestamp);
    TimelineBucket& bucket = buckets[seconds ? (*seconds - *earliest) / width : kUnreadTime];
    // Must run before the count goes up, as a count of 0 marks the first row of the bucket.
    if (bucket.count == 0) bucket.first = std::string(row.timestamp);
    // Overwritten by each row, so it ends as the last one in file order, even if the log's times
    // run backwards.
    bucket.last = row.timestamp;
    bucket.count = saturating_add(bucket.count, 1);
    // A linear search is enough, as the list never grows beyond kBucketNames.
    const bool known = std::any_of(bucket.names.begin(), bucket.names.end(),
                                   [&row](const LogRowView& named) { return has_name(named, row); });
    if (known) continue;
    // Known names have left the loop turn above, so more_names is set by a fourth distinct name
    // and not by a repeated one.
    if (bucket.names.size() < kBucketNames) {
      bucket.names.push_back(row);
    } else {
      bucket.more_names = true;
    }
  }
  std::vector<TimelineBucket> ordered;
  ordered.reserve(buckets.size());
  // The strings and name lists can be moved out because the map is dropped right after.
  for (auto& [index, bucket] : buckets) ordered.push_back(std::move(bucket));
  return ordered;
}

// A text with a T passes as a full timestamp; otherwise the day is kept, so "2024-03-05 10:20:30"
// becomes "2024-03-05".
std::string bound_text(std::string bound) {
  if (bound.find('T') != std::string::npos) return bound;
  return std::string(utf8_prefix(bound, 10));
}

// Returns a reference to one of the strings passed in, so those must outlive its use.
const std::string& first_non_empty(std::initializer_list<const std::string*> texts) {
  // Static, so that the reference returned when all texts are empty stays valid after the call.
  static const std::string kNone;
  for (const std::string* text : texts) {
    if (!text->empty()) return *text;
  }
  return kNone;
}

// The events of report_timeline_events as JSON values.
Json timeline_events_of(const DetailLog& log) {
  const Report& report = *log.report;
  const std::string id = report_id(report);
  Json events = Json::array();
  for (const TimelineBucket& bucket : problem_buckets(log.entries)) {
    Json event{{"date", std::string(utf8_prefix(bucket.first, 10))}, {"at", bucket.first}};
    // Left out for a bucket with one row or with equal first and last timestamps; such an event is
    // a point and not a span.
    if (bucket.last != bucket.first) event["until"] = bucket.last;
    std::string name;
    for (const LogRowView& row : bucket.names) {
      if (!name.empty()) name += ", ";
      fmt::format_to(Out(name), "{} {}", row.level, row.source);
    }
    if (bucket.more_names) name += ", \u2026";
    event["name"] = std::move(name);
    event["errors"] = bucket.count;
    event["log_id"] = id;
    events.push_back(std::move(event));
  }
  // The log's total is a fallback: added to events made from rows, it would count the same
  // problems twice.
  if (!events.empty()) return events;
  const int64_t total = problem_total(counts_for(report));
  // A log without problems yields an empty array.
  if (total <= 0) return events;
  // Without rows to place them, the log's problems are drawn as one tick at
  // its first timestamp, the left end of the page's window; at the day
  // alone (midnight) the tick would fall before the window and the
  // timeline would claim that there are no errors.
  Json event{{"date", date_value(report)}};
  if (!report.first_timestamp.empty()) event["at"] = report.first_timestamp;
  event["name"] = log_file_name(report);
  event["errors"] = total;
  event["log_id"] = id;
  events.push_back(std::move(event));
  return events;
}

// Takes the headings as an argument so that write_log_pages can count them once and reuse them for
// each language.
std::string filter_controls(const DetailLog& log, const HeadingCounts& headings,
                            std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  std::string bar = R"(<section class="detail-controls">)";
  for (const ModeButton& button : kModeButtons) {
    // The test for the active button compares addresses, so the loop variable has to stay a
    // reference; a copy would never equal the start of the array.
    fmt::format_to(Out(bar),
                   R"(<button type="button" class="detail-mode-button{}" data-mode="{}">{})"
                   "</button>",
                   &button == kModeButtons ? " active" : "", button.mode,
                   html_escape(t(button.label)));
  }
  const std::string search = html_escape(t(UiKey::local_search));
  fmt::format_to(Out(bar),
                 R"(<input id="localSearchInput" type="search" placeholder="{0}" aria-label="{0}" )"
                 R"(autocomplete="off">)",
                 search);
  for (const auto& [category, count] : problem_category_counts(*log.report)) {
    // The category name is escaped for the attribute, while finding_badge supplies finished markup
    // for the button's content.
    fmt::format_to(Out(bar),
                   R"(<button type="button" class="detail-category-button" data-category="{}">)"
                   "{}</button>",
                   html_escape(category), finding_badge(category, lang, count));
  }
  for (const auto& [heading, count] : headings) {
    // The full heading goes into data-heading and the tooltip and the shortened one is just the
    // label, so headings that shorten to the same text still differ in the attribute.
    const std::string full = html_escape(heading);
    fmt::format_to(Out(bar),
                   R"(<button type="button" class="detail-heading-button" data-heading="{0}" )"
                   R"(title="{0}">{1} ({2})</button>)",
                   full, html_escape(short_filter_label(heading)), count);
  }
  bar += "</section>";
  return bar;
}

}  // namespace

// Returns a view into the argument, so the slug's storage must outlive the result. "Night.HTML"
// gives "Night"; a slug without the ending comes back unchanged.
std::string_view slug_base(std::string_view slug) {
  if (slug.size() >= 5 && ascii_lower(slug.substr(slug.size() - 5)) == ".html") {
    slug.remove_suffix(5);
  }
  return slug;
}

// For "a.html" and index 7 the result is "a--abschnitt-007.html".
std::string log_section_href(std::string_view detail_slug, int64_t index) {
  return fmt::format("{}--abschnitt-{}.html", slug_base(detail_slug), three_digits(index));
}

std::string all_sections_href(std::string_view detail_slug) {
  return fmt::format("{}--alle-abschnitte.html", slug_base(detail_slug));
}

std::vector<SectionLink> section_links_for_report(const LogRows& rows,
                                                  std::string_view detail_slug) {
  std::vector<SectionLink> sections;
  // Exactly DETAIL_INLINE_ROW_LIMIT rows still fit on the detail page; one more row makes two
  // sections.
  if (rows.size() <= DETAIL_INLINE_ROW_LIMIT) return sections;
  for (size_t first = 0; first < rows.size(); first += DETAIL_SECTION_ROW_LIMIT) {
    // The last section takes the rest: 25000 rows give sections of 10000, 10000 and 5000.
    const size_t count = std::min(DETAIL_SECTION_ROW_LIMIT, rows.size() - first);
    SectionLink& section = sections.emplace_back();
    // Read after the new element was added, so the first section gets 1, as section_rows expects.
    section.index = static_cast<int64_t>(sections.size());
    section.href = log_section_href(detail_slug, section.index);
    section.count = static_cast<int64_t>(count);
    // A line number of 0 means the row has none, and its position counted from 1 stands in.
    section.start_line = rows[first].line_number != 0 ? rows[first].line_number
                                                      : static_cast<int64_t>(first) + 1;
    const int64_t last_line = rows[first + count - 1].line_number;
    // Without a number on the last row the end is counted on from the start: start 20001 with 5000
    // rows gives 25000.
    section.end_line = last_line != 0 ? last_line : section.start_line + section.count - 1;
  }
  return sections;
}

DetailLog detail_log_for(const Report& report, std::string_view detail_slug) {
  DetailLog log;
  // Keeps a pointer and does not own the report, which must therefore outlive the DetailLog.
  log.report = &report;
  log.entries = log_rows_for_report(report);
  log.exposures = log_exposures_for(report, detail_slug);
  // Needs entries to be filled first, since the number of rows decides whether there are sections.
  log.section_links = section_links_for_report(log.entries, detail_slug);
  if (!log.section_links.empty()) log.all_sections_href = all_sections_href(detail_slug);
  return log;
}

std::vector<std::filesystem::path> write_log_pages(const std::filesystem::path& out_dir,
                                                   std::span<const std::string_view> langs,
                                                   const DetailLog& log,
                                                   const std::vector<std::string>& folder_list,
                                                   std::string_view detail_slug) {
  const auto logs_dir = [&out_dir](std::string_view lang) {
    return out_dir / std::string(lang) / "logs";
  };
  std::vector<std::filesystem::path> files;
  // Writes the page before moving the path into the list, so a file whose writing throws is never
  // listed.
  const auto write = [&files](std::filesystem::path file, const PageBodyWriter& page) {
    write_page_file(file, page);
    files.push_back(std::move(file));
  };
  // What every page of the log shows whatever its language, made once.
  const HeadingCounts headings = heading_filter_counts(log.entries);
  const std::string timeline_events = report_timeline_events(log);
  std::vector<LogPageParts> parts;
  // Keeps the order of langs: parts[i] belongs to langs[i] in all the loops below.
  for (std::string_view lang : langs) {
    parts.push_back({log_file_name(*log.report), timeline_events, report_date_range(*log.report),
                     filter_controls(log, headings, lang)});
  }
  {
    // The detail page shows the rows itself unless they have sections or
    // were not captured.
    std::optional<RowsMarkup> rows;
    // If rows stays empty, the detail page gets a null pointer and shows the section links or the
    // notice instead. The enclosing block frees this markup before the sections are rendered.
    if (log.section_links.empty() && !log.report->entries_limited) {
      rows.emplace(log.entries, 0, log.entries.size(), langs);
    }
    for (size_t i = 0; i < langs.size(); ++i) {
      write(logs_dir(langs[i]) / std::string(detail_slug), [&](PageOutput& out) {
        write_detail(out, langs[i], log, parts[i], folder_list, detail_slug,
                     rows ? &rows->in(i) : nullptr);
      });
    }
  }
  for (const SectionLink& section : log.section_links) {
    const auto [first, last] = section_rows(log, section);
    // Made anew for each section, so the markup of no more than one section is held at a time.
    const RowsMarkup rows(log.entries, first, last, langs);
    for (size_t i = 0; i < langs.size(); ++i) {
      write(logs_dir(langs[i]) / section.href, [&](PageOutput& out) {
        write_section(out, langs[i], parts[i], folder_list, detail_slug, section, rows.in(i));
      });
    }
  }
  // Here the loop runs by language: the all-sections page and the exposure pages of one language
  // come before those of the next, and the returned list has the same order.
  for (size_t i = 0; i < langs.size(); ++i) {
    if (!log.all_sections_href.empty()) {
      write(logs_dir(langs[i]) / log.all_sections_href, [&](PageOutput& out) {
        write_all_sections(out, langs[i], log, parts[i], folder_list, detail_slug);
      });
    }
    for (std::filesystem::path& file :
         write_log_exposure_pages(logs_dir(langs[i]), langs[i], *log.report, log.exposures,
                                  folder_list)) {
      files.push_back(std::move(file));
    }
  }
  return files;
}

std::string detail_filter_controls(const DetailLog& log, std::string_view lang) {
  // Uses the default heading limit, as write_log_pages does, so both give the same bar.
  return filter_controls(log, heading_filter_counts(log.entries), lang);
}

std::string section_link_panel(const DetailLog& log, std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  // With no sections, the caller asked for this panel because the rows were not captured, so the
  // notice takes the place of the links.
  if (log.section_links.empty()) {
    return fmt::format(R"(<p class="table-help">{}</p>)", html_escape(t(UiKey::full_rows_limited)));
  }
  // The question is a JavaScript string inside an HTML attribute: escaped
  // for the script first, then for the attribute.
  const std::string question = script_json(t(UiKey::all_sections_warning));
  std::string panel;
  fmt::format_to(Out(panel),
                 "<p class=\"table-help\">{}</p>\n<div class=\"section-links\">"
                 R"(<a class="section-all" href="{}" onclick="return confirm({});">{}</a>)",
                 html_escape(t(UiKey::sections_help)), html_escape(log.all_sections_href),
                 html_escape(question), html_escape(t(UiKey::all_sections)));
  const std::string section = html_escape(t(UiKey::section));
  const std::string records = html_escape(t(UiKey::records));
  for (const SectionLink& link : log.section_links) {
    // The visible text carries the padded index and the line range, for example 003: 20001-25000,
    // and the tooltip the number of rows.
    fmt::format_to(Out(panel), R"(<a href="{}" title="{} {}">{} {}: {}-{}</a>)",
                   html_escape(link.href), link.count, records, section, three_digits(link.index),
                   link.start_line, link.end_line);
  }
  panel += "</div>";
  return panel;
}

std::vector<std::pair<std::string, int64_t>> heading_filter_counts(const LogRows& rows,
                                                                   size_t limit) {
  std::vector<std::pair<std::string, int64_t>> counts;
  // Maps a heading to its index in counts. An index stays valid while the vector grows, where a
  // pointer to an element would not.
  std::unordered_map<std::string, size_t> position;
  std::string heading;  // reused: most rows repeat a known heading
  for (size_t i = 0; i < rows.size(); ++i) {
    // append_entry_heading adds to the end of the string, so the heading of the previous row has
    // to go first.
    heading.clear();
    append_entry_heading(heading, rows[i]);
    auto at = position.find(heading);
    if (at == position.end()) {
      // The size is taken before the new entry is added, which makes it the index that entry will
      // have.
      at = position.emplace(heading, counts.size()).first;
      counts.emplace_back(heading, 0);
    }
    ++counts[at->second].second;
  }
  // Stable, so ties keep the order of first occurrence: A 2, B 5, C 2 becomes B, A, C. The indexes
  // in position no longer match after this and are not used again.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Cut after sorting, so that a frequent heading first met late in the log still makes the list.
  if (counts.size() > limit) counts.resize(limit);
  return counts;
}

std::vector<std::pair<std::string, int64_t>> problem_category_counts(const Report& report) {
  std::vector<std::pair<std::string, int64_t>> counts;
  for (const auto& [category, count] : shown_category_counts(report).items) {
    counts.emplace_back(clean_text(category), count);
  }
  // Stable again, so categories with equal counts keep the order in which the report lists them.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return counts;
}

std::pair<std::string, std::string> report_date_range(const Report& report) {
  // The sources are tried from the most to the least precise, ending with the file's modification
  // time.
  std::string start = bound_text(
      first_non_empty({&report.first_timestamp, &report.session_date, &report.mtime}));
  // Tries the start's sources as well, so a log with a first but no last timestamp gets a window
  // that starts and ends at the same moment.
  std::string end = bound_text(first_non_empty(
      {&report.last_timestamp, &report.first_timestamp, &report.session_date, &report.mtime}));
  if (start.empty()) start = date_value(report);
  // Must follow the line above, so that a start taken from date_value also serves as the end.
  if (end.empty()) end = start;
  return {std::move(start), std::move(end)};
}

std::string report_timeline_events(const DetailLog& log) {
  // The events hold no translated text, which lets write_log_pages make this string once for all
  // languages.
  return script_data(timeline_events_of(log));
}

}  // namespace kessalo
