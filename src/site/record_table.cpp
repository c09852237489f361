/*
 * Builds the HTML rows of a log table by appending markup to a string that the caller owns. A page
 * writes record_table_start, then the rows of one or more index ranges through append_record_rows,
 * then the closing text from the header. Each row gets its escaped date, time and heading from
 * buffers shared by the whole range, and its message is split so that the cell shows the first
 * line and a tooltip the rest. Headings come from one function, so other parts of a page can match
 * the rows' text exactly.
 */
#include "site/record_table.h"

#include <iterator>

#include <fmt/format.h>

#include "base/text.h"
#include "report/report_figures.h"
#include "site/page_output.h"
#include "site/page_parts.h"
#include "site/ui_text.h"
#include "base/white_space.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;
// Row markup is appended as views: a C string would be measured anew for
// every row of every page.
using namespace std::string_view_literals;

// The length of the line boundary at `pos` (line feed, carriage return and
// their pair, vertical tab, form feed, U+001C-U+001E, U+0085, U+2028,
// U+2029), or 0 when none starts there.
size_t line_boundary_at(std::string_view text, size_t pos) {
  switch (text[pos]) {
    case '\r':
      // The pair counts as one boundary of 2 bytes, so "a\r\nb" yields a single line feed later,
      // not two.
      return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    case '\n': case '\v': case '\f': case '\x1c': case '\x1d': case '\x1e':
      return 1;
    case '\xC2':
      // Other characters with this lead byte, such as the no-break space C2 A0, are not boundaries
      // and stay in the text.
      return pos + 1 < text.size() && text[pos + 1] == '\x85' ? 2 : 0;
    case '\xE2':
      return pos + 2 < text.size() && text[pos + 1] == '\x80' &&
                     (text[pos + 2] == '\xA8' || text[pos + 2] == '\xA9')
                 ? 3
                 : 0;
    default:
      return 0;
  }
}

// The first line of a message and the following lines joined by line feeds,
// without surrounding white space.
struct SplitMessage {
  // A view into the message given to split_message, which must outlive this struct; only `rest`
  // owns its text.
  std::string_view first_line;
  std::string rest;
};

SplitMessage split_message(std::string_view message) {
  // Every boundary starts with a control character or a non-ASCII byte.
  for (size_t pos = find_control_or_non_ascii(message, 0); pos < message.size();
       pos = find_control_or_non_ascii(message, pos + 1)) {
    const size_t boundary = line_boundary_at(message, pos);
    // The search also stops at tabs and letters such as "ü"; these are passed over one byte at a
    // time.
    if (boundary == 0) continue;
    // Every boundary is white space itself, so trimming before joining
    // leaves the same text as joining first.
    const std::string_view rest = trim_white_space(message.substr(pos + boundary));
    SplitMessage split{message.substr(0, pos), {}};
    // Boundaries of 1 to 3 bytes shrink to one, so the text never outgrows this reservation.
    split.rest.reserve(rest.size());
    for (size_t at = 0; at < rest.size();) {
      // Blank lines in the middle survive: "b\r\n\r\nc" becomes "b\n\nc".
      if (const size_t next = line_boundary_at(rest, at); next > 0) {
        split.rest += '\n';
        at += next;
      } else {
        // Copying single bytes keeps UTF-8 intact, since a continuation byte never equals the lead
        // byte of a boundary.
        split.rest += rest[at++];
      }
    }
    return split;
  }
  return {message, {}};
}

void append_output_cell(std::string& out, std::string_view message) {
  const SplitMessage split = split_message(message);
  out += "<td>"sv;
  // Also true when only white space follows the first line, so a trailing line break produces no
  // empty tooltip.
  if (split.rest.empty()) {
    append_html_escape(out, split.first_line);
  } else {
    // The tabindex lets the keyboard focus the text, not just the mouse reach it.
    out += R"(<span class="nina-output" tabindex="0">)"sv;
    append_html_escape(out, split.first_line);
    out += R"(<span class="tooltip">)"sv;
    append_html_escape(out, split.rest);
    out += "</span></span>"sv;
  }
  out += "</td>"sv;
}

// Texts that a row shows more than once, escaped once.
struct EscapedRowTexts {
  std::string date;
  std::string time;
  std::string heading;
  // The raw heading, kept apart because append_entry_heading does not escape.
  std::string unescaped_heading;
};

void append_record_row(std::string& out, const LogRowView& row, std::string_view lang,
                       EscapedRowTexts& texts) {
  // The buffers still hold the previous row, and the calls below append, so each must be cleared
  // first.
  texts.date.clear();
  append_html_escape(texts.date, utf8_prefix(row.timestamp, 10));
  texts.time.clear();
  append_html_escape(texts.time, time_value_from_ts(row.timestamp));
  texts.unescaped_heading.clear();
  append_entry_heading(texts.unescaped_heading, row);
  texts.heading.clear();
  append_html_escape(texts.heading, texts.unescaped_heading);
  // The class follows the level alone: a row marked only by is_problem keeps the plain class but
  // still gets data-problem="1".
  std::string_view row_class = "detail-record-row"sv;
  if (is_error_level(row.level)) {
    row_class = "detail-record-row record-error"sv;
  } else if (is_warning_level(row.level)) {
    row_class = "detail-record-row record-warning"sv;
  }
  // Owns the digits that `line` views, so it has to live until the last use of `line`.
  const fmt::format_int line_number(row.line_number);
  const std::string_view line(line_number.data(), line_number.size());

  out += R"(<tr class=")"sv;
  out += row_class;
  out += R"(" data-search-row data-date=")"sv;
  out += texts.date;
  out += is_problem_row(row) ? R"(" data-problem="1" data-category=")"sv
                             : R"(" data-problem="0" data-category=")"sv;
  append_html_escape(out, row.category);
  out += R"(" data-heading=")"sv;
  out += texts.heading;
  out += R"("><td class="num" data-sort=")"sv;
  out += line;
  out += R"(">)"sv;
  out += line;
  out += R"(</td><td class="nowrap" data-sort=")"sv;
  out += texts.date;
  out += R"(">)"sv;
  out += texts.date;
  out += R"(</td><td data-sort=")"sv;
  out += texts.time;
  out += R"(">)"sv;
  out += texts.time;
  out += "</td><td>"sv;
  out += texts.heading;
  if (!row.category.empty()) {
    out += "<br>"sv;
    // The only text here that depends on `lang`. record_rows_read_alike relies on that and must
    // change if another such text is added.
    out += finding_badge(row.category, lang);
  }
  out += "</td>"sv;
  append_output_cell(out, row.text);
  out += "</tr>\n"sv;
}

}  // namespace

std::string record_table_start(std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  std::string start = R"(<div class="table-wrap"><table class="sortable"><thead><tr>)";
  // The order and number of heads must match the cells of append_record_row and the colspan of the
  // empty row.
  for (UiKey key : {UiKey::line, UiKey::date, UiKey::time, UiKey::heading, UiKey::nina_output}) {
    fmt::format_to(Out(start), "<th>{}</th>", html_escape(t(key)));
  }
  start += "</tr></thead><tbody>\n";
  return start;
}

void append_entry_heading(std::string& out, const LogRowView& row) {
  // `out` may already hold text, so the separator and the fallback depend on what was added since
  // here. Level "ERROR", no source and member "Run" give "ERROR · Run".
  const size_t start = out.size();
  for (const std::string_view part : {row.level, row.source, row.member}) {
    if (part.empty()) continue;
    if (out.size() > start) out += " \u00b7 "sv;
    out += part;
  }
  if (out.size() == start) out += "Logtext"sv;
}

std::string entry_heading_text(const LogRowView& row) {
  std::string heading;
  append_entry_heading(heading, row);
  return heading;
}

std::string short_filter_label(std::string_view text, size_t max_length) {
  std::string label = clean_text(text);
  if (utf8_length(label) <= max_length) return label;
  // One character is left for the ellipsis, and the test keeps 0 - 1 from wrapping round. With a
  // limit of 6, "abcd efgh" is cut to "abcd " and becomes "abcd…".
  const size_t kept = max_length > 0 ? max_length - 1 : 0;
  std::string shortened(trim_white_space_end(utf8_prefix(label, kept)));
  shortened += "\u2026";
  return shortened;
}

bool is_problem_row(const LogRowView& row) {
  return row.is_problem || is_error_level(row.level) || is_warning_level(row.level);
}

void append_record_rows(std::string& out, const LogRows& rows, size_t first, size_t last,
                        std::string_view lang) {
  // A reversed range counts as empty too.
  if (first >= last) {
    fmt::format_to(Out(out), "<tr><td colspan=\"5\">{}</td></tr>\n",
                   html_escape(ui_texts(lang)(UiKey::no_findings)));
    return;
  }
  EscapedRowTexts texts;
  for (size_t i = first; i < last; ++i) append_record_row(out, rows[i], lang, texts);
}

bool record_rows_read_alike(const LogRows& rows, size_t first, size_t last) {
  // An empty range prints the no_findings sentence, which differs by language.
  if (first >= last) return false;
  for (size_t i = first; i < last; ++i) {
    if (!rows[i].category.empty()) return false;
  }
  return true;
}

}  // namespace kessalo
