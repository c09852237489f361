/*
 * Turns page data into the text of the inline script. Strings and whole JSON values are cleaned
 * first, by script_json and json_clean, and then share one serializer that escapes what could end
 * the script element. log_summary_for returns a JSON value in which only the category names are
 * cleaned, so it has to go through script_data before it is embedded. make_script expects the
 * events and summaries already serialized and encodes only the dates and messages itself.
 */
#include "site/page_script.h"
#include "site/script_data.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "report/report_figures.h"
#include "site/page_parts.h"
#include "site/site_assets.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

// JSON text for inside a script element. Outside strings JSON holds no "<",
// so replacing every one keeps the value and keeps "</script>" and "<!--"
// out. U+2028 and U+2029 end a line in the scripts of browsers from before
// JSON became a subset of JavaScript, so they are written as escapes too.
void append_script_json(std::string& out, const Json& value) {
  // The dump is a single line and leaves non-ASCII text as UTF-8, which is why the loop below
  // looks for raw bytes. Invalid UTF-8 becomes the replacement character instead of throwing.
  const std::string json = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  out.reserve(out.size() + json.size());
  for (size_t pos = 0; pos < json.size(); ++pos) {
    const char c = json[pos];
    if (c == '<') {
      // Inside a string literal the escape reads back as "<", so the value does not change.
      out += "\\u003c";
    } else if (c == '\xE2' && pos + 2 < json.size() && json[pos + 1] == '\x80' &&
               (json[pos + 2] == '\xA8' || json[pos + 2] == '\xA9')) {
      out += json[pos + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Both separators take three bytes, E2 80 A8 and E2 80 A9; the loop's own step skips the
      // third.
      pos += 2;
    } else {
      out += c;
    }
  }
}

struct TxtEntry {
  std::string_view name;
  UiKey key;
};

// The names are written unquoted as the keys of TXT, so each must be a valid JavaScript identifier
// and match what the behaviour block reads.
constexpr TxtEntry kTxtEntries[] = {
    {"badFrom", UiKey::bad_from},       {"badTo", UiKey::bad_to},
    {"badOrder", UiKey::bad_order},     {"badRange", UiKey::bad_range},
    {"noErrors", UiKey::no_errors_range}, {"searchResults", UiKey::search_results},
};

}  // namespace

std::string script_json(std::string_view text) {
  std::string out;
  append_script_json(out, Json(clean_text(text)));
  return out;
}

std::string script_data(const Json& value) {
  std::string out;
  append_script_json(out, json_clean(value));
  return out;
}

// Rebuilds the value recursively, cleaning object keys as well as strings. Two keys that become
// equal after cleaning collapse into one, and the later item wins. Numbers, booleans and null are
// returned as they are.
Json json_clean(const Json& value) {
  if (value.is_string()) return clean_text(value.get_ref<const std::string&>());
  if (value.is_array()) {
    Json list = Json::array();
    for (const Json& item : value) list.push_back(json_clean(item));
    return list;
  }
  if (value.is_object()) {
    Json mapping = Json::object();
    for (const auto& [key, item] : value.items()) mapping[clean_text(key)] = json_clean(item);
    return mapping;
  }
  return value;
}

Json log_summary_for(std::span<const Report* const> reports) {
  std::vector<Json> summaries;
  summaries.reserve(reports.size());
  for (const Report* report : reports) {
    const std::string id = report_id(*report);
    const LogCounts counts = counts_for(*report);
    Json categories = Json::object();
    for (const auto& [category, count] : shown_category_counts(*report).items) {
      categories[clean_text(category)] = count;
    }
    summaries.push_back(Json{{"id", id},
                             {"name", std::string(last_path_component(id))},
                             {"relpath", id},
                             {"date", date_value(*report)},
                             {"errors", counts.errors},
                             {"warnings", counts.warnings},
                             {"hints", counts.hints},
                             {"source_href", report->log_file ? report->log_file->href : ""},
                             {"categories", std::move(categories)}});
  }
  // Descending by date text, then by name, so on one date "b.log" comes before "a.log"; full ties
  // keep the order of `reports`. Both fields must be JSON strings, because get_ref throws on any
  // other type.
  std::stable_sort(summaries.begin(), summaries.end(), [](const Json& a, const Json& b) {
    return std::tie(a["date"].get_ref<const std::string&>(),
                    a["name"].get_ref<const std::string&>()) >
           std::tie(b["date"].get_ref<const std::string&>(),
                    b["name"].get_ref<const std::string&>());
  });
  return Json(std::move(summaries));
}

std::string make_script(std::string_view lang, std::string_view timeline_events,
                        std::string_view min_date, std::string_view max_date,
                        std::string_view log_summary) {
  const UiTexts t = ui_texts(lang);
  std::string script = "\nconst TIMELINE_EVENTS = ";
  // Inserted verbatim as an expression, so an empty list must arrive as "[]"; empty text would
  // leave a syntax error that stops the whole script.
  script += timeline_events;
  script += ";\nconst LOG_SUMMARY = ";
  script += log_summary;
  script += ";\nconst SEARCH_INDEX = [];\nconst SITE_MIN_DATE = ";
  script += script_json(min_date);
  script += ";\nconst SITE_MAX_DATE = ";
  script += script_json(max_date);
  script += ";\nconst TXT = {";
  for (const TxtEntry& entry : kTxtEntries) {
    std::string text(t(entry.key));
    // The range message names the page's own bounds.
    if (entry.key == UiKey::bad_range) text = fmt::format("{} {} - {}", text, min_date, max_date);
    // The address comparison spots the first entry, which gets no leading comma. It works only
    // because the loop takes entries by reference.
    fmt::format_to(std::back_inserter(script), "{}\n  {}: {}", &entry == kTxtEntries ? "" : ",",
                   entry.name, script_json(text));
  }
  script += "\n};\n";
  // The constants come first because a const cannot be read before its declaration has run.
  script += SCRIPT_BEHAVIOUR;
  return script;
}

}  // namespace kessalo
