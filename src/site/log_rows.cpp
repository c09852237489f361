#include "site/log_rows.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>

#include <simdjson.h>

#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

namespace od = simdjson::ondemand;

// The spill file read in one piece, with the padding the parser needs.
std::optional<simdjson::padded_string> read_padded(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  simdjson::padded_string content(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(content.data(), size)) return std::nullopt;
  return content;
}

// A value of an unexpected kind as a JSON value, so that the tolerant
// readers give it the meaning it has everywhere else.
std::optional<Json> odd_value(od::value& value) {
  std::string_view raw;
  od::json_type type;
  if (value.type().get(type)) return std::nullopt;
  simdjson::error_code error = simdjson::SUCCESS;
  if (type == od::json_type::array) {
    od::array items;
    error = value.get_array().get(items);
    if (!error) error = items.raw_json().get(raw);
  } else if (type == od::json_type::object) {
    od::object fields;
    error = value.get_object().get(fields);
    if (!error) error = fields.raw_json().get(raw);
  } else {
    raw = value.raw_json_token();
  }
  if (error) return std::nullopt;
  Json parsed = Json::parse(raw, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Reads a text field: strings directly, anything else as text_of reads it.
bool read_text(od::value& value, std::string& target, bool repair) {
  std::string_view text;
  if (value.get_string().get(text) == simdjson::SUCCESS) {
    target = repair ? clean_text(text) : std::string(text);
    return true;
  }
  const std::optional<Json> other = odd_value(value);
  if (!other) return false;
  target = repair ? clean_text(text_of(*other)) : text_of(*other);
  return true;
}

bool read_number(od::value& value, int64_t& target) {
  if (value.get_int64().get(target) == simdjson::SUCCESS) return true;
  const std::optional<Json> other = odd_value(value);
  if (!other) return false;
  target = int_of(*other);
  return true;
}

bool read_flag(od::value& value, bool& target) {
  if (value.get_bool().get(target) == simdjson::SUCCESS) return true;
  const std::optional<Json> other = odd_value(value);
  if (!other) return false;
  target = flag_of(*other);
  return true;
}

bool read_row(od::value& item, LogRow& row) {
  od::json_type type;
  if (item.type().get(type)) return false;
  if (type != od::json_type::object) return true;  // read on as an empty row
  od::object fields;
  if (item.get_object().get(fields)) return false;
  std::string message;
  std::string raw;
  for (auto field : fields) {
    std::string_view key;
    od::value value;
    if (field.unescaped_key().get(key) || field.value().get(value)) return false;
    bool ok = true;
    if (key == "line_number") ok = read_number(value, row.line_number);
    else if (key == "timestamp") ok = read_text(value, row.timestamp, false);
    else if (key == "level") ok = read_text(value, row.level, true);
    else if (key == "source") ok = read_text(value, row.source, true);
    else if (key == "member") ok = read_text(value, row.member, true);
    else if (key == "message") ok = read_text(value, message, false);
    else if (key == "raw") ok = read_text(value, raw, false);
    else if (key == "category") ok = read_text(value, row.category, true);
    else if (key == "is_problem") ok = read_flag(value, row.is_problem);
    if (!ok) return false;
  }
  row.text = clean_text(message.empty() ? raw : message);
  return true;
}

// The rows of a spill file; nothing when it is missing or damaged, since a
// half-read list would show a log with lines missing.
std::vector<LogRow> read_spilled_rows(const std::filesystem::path& path, int64_t expected_rows) {
  std::optional<simdjson::padded_string> content = read_padded(path);
  if (!content) return {};
  od::parser parser;
  od::document document;
  od::array items;
  if (parser.iterate(*content).get(document) || document.get_array().get(items)) return {};
  std::vector<LogRow> rows;
  // The count stored beside the file spares the list its growth; no row
  // takes fewer than two bytes, which bounds a wrong count.
  rows.reserve(static_cast<size_t>(
      std::clamp<int64_t>(expected_rows, 0, static_cast<int64_t>(content->size() / 2))));
  for (auto item : items) {
    od::value value;
    if (item.get(value)) return {};
    LogRow& row = rows.emplace_back();
    if (!read_row(value, row)) return {};
  }
  // Anything after the list makes the file damaged, as for every reader of
  // the program's own files.
  const char* trailing = nullptr;
  if (document.current_location().get(trailing) != simdjson::OUT_OF_BOUNDS) return {};
  return rows;
}

}  // namespace

std::vector<LogRow> rows_from_entries(const Json& entries) {
  std::vector<LogRow> rows;
  if (!entries.is_array()) return rows;
  rows.reserve(entries.size());
  for (const Json& entry : entries) {
    LogRow& row = rows.emplace_back();
    if (!entry.is_object()) continue;
    row.line_number = int_of(entry, "line_number");
    row.timestamp = text_of(entry, "timestamp");
    row.level = clean_text(text_of(entry, "level"));
    row.source = clean_text(text_of(entry, "source"));
    row.member = clean_text(text_of(entry, "member"));
    const std::string message = text_of(entry, "message");
    row.text = clean_text(message.empty() ? text_of(entry, "raw") : message);
    row.category = clean_text(text_of(entry, "category"));
    row.is_problem = flag_of(entry, "is_problem");
  }
  return rows;
}

std::vector<LogRow> log_rows_for_report(const Json& report) {
  const Json& own = list_of(report, "entries");
  if (!own.empty()) return rows_from_entries(own);
  const std::string file = text_of(report, "_entries_cache");
  if (file.empty()) return {};
  return read_spilled_rows(platform::path_from_text(file), int_of(report, "_entry_count"));
}

}  // namespace kessalo
