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

// Reads a text field: a string as a view into the parser's buffer, valid
// while the parsed piece is; anything else as text_of reads it, kept in
// `storage`.
bool read_text_view(od::value& value, std::string_view& target, std::string& storage) {
  if (value.get_string().get(target) == simdjson::SUCCESS) return true;
  const std::optional<Json> other = odd_value(value);
  if (!other) return false;
  storage = text_of(*other);
  target = storage;
  return true;
}

bool read_text(od::value& value, std::string& target, bool repair) {
  std::string_view text;
  std::string storage;
  if (!read_text_view(value, text, storage)) return false;
  if (repair) {
    target = clean_text(text);
  } else {
    target.assign(text);
  }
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
  // Only one of the two long texts becomes the row's text; neither is
  // copied before that is known.
  std::string_view message;
  std::string_view raw;
  std::string message_storage;
  std::string raw_storage;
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
    else if (key == "message") ok = read_text_view(value, message, message_storage);
    else if (key == "raw") ok = read_text_view(value, raw, raw_storage);
    else if (key == "category") ok = read_text(value, row.category, true);
    else if (key == "is_problem") ok = read_flag(value, row.is_problem);
    if (!ok) return false;
  }
  row.text = clean_text(message.empty() ? raw : message);
  return true;
}

// Items of a spill file are parsed in pieces of about this size: a parser
// indexing the file of a 25 MiB log in one piece would take several times
// the file's size in memory.
constexpr size_t kPieceBytes = 1 << 20;

// Parses `items` (the text of whole list items with their separating
// commas) as one list and adds its rows; false when it is not JSON.
bool add_rows(std::string& items, od::parser& parser, std::vector<LogRow>& rows) {
  items.insert(items.begin(), '[');
  items += ']';
  items.reserve(items.size() + simdjson::SIMDJSON_PADDING);
  od::document document;
  od::array list;
  if (parser.iterate(items).get(document) || document.get_array().get(list)) return false;
  for (auto item : list) {
    od::value value;
    if (item.get(value)) return false;
    if (!read_row(value, rows.emplace_back())) return false;
  }
  const char* trailing = nullptr;
  return document.current_location().get(trailing) == simdjson::OUT_OF_BOUNDS;
}

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The rows of a spill file; nothing when it is missing or damaged, since a
// half-read list would show a log with lines missing. The file is read in
// blocks; a small state machine finds the boundaries between the items of
// the outer list (commas outside strings and nested values) and hands whole
// items to the parser piece by piece.
std::vector<LogRow> read_spilled_rows(const std::filesystem::path& path, int64_t expected_rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<LogRow> rows;
  // The count stored beside the file spares the list its growth; no row
  // takes fewer than two bytes, which bounds a wrong count.
  std::error_code error;
  const auto file_size = std::filesystem::file_size(path, error);
  rows.reserve(static_cast<size_t>(std::clamp<int64_t>(
      expected_rows, 0, error ? 0 : static_cast<int64_t>(file_size / 2))));

  enum class Place { before_list, in_list, after_list } place = Place::before_list;
  bool in_string = false;
  bool escaped = false;
  int depth = 0;            // nesting inside the current item
  bool item_started = false;  // the current item has a non-blank byte
  size_t items_seen = 0;
  std::string piece;        // whole items not yet parsed, then the current one
  size_t piece_end = 0;     // end of the whole items in `piece`
  od::parser parser;
  std::vector<char> block(kPieceBytes);

  auto end_item = [&]() {
    if (!item_started) return false;  // "[,", ",,", ",]"
    item_started = false;
    ++items_seen;
    piece_end = piece.size();
    return true;
  };
  auto parse_whole_items = [&]() {
    std::string rest = piece.substr(std::min(piece_end + 1, piece.size()));
    piece.resize(piece_end);
    const bool ok = add_rows(piece, parser, rows);
    piece = std::move(rest);
    piece_end = 0;
    return ok;
  };

  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<size_t>(in.gcount());
    const char* data = block.data();
    size_t copied = 0;  // bytes of the block before this are in `piece` or skipped
    for (size_t i = 0; i < got; ++i) {
      if (place != Place::in_list) {
        const char c = data[i];
        copied = i + 1;
        if (is_json_blank(c)) continue;
        if (place == Place::after_list || c != '[') return {};
        place = Place::in_list;
        continue;
      }
      if (in_string) {
        if (escaped) {
          escaped = false;  // a block ended between a backslash and its character
          continue;
        }
        // Most of the file is text inside strings.
        i = find_first_byte_of(std::string_view(data, got), i, "\"\\");
        if (i == got) break;
        if (data[i] == '"') {
          in_string = false;
        } else if (++i == got) {
          escaped = true;
        }
        continue;
      }
      const char c = data[i];
      if (depth == 0 && (c == ',' || c == ']')) {
        piece.append(data + copied, i - copied);
        copied = i + 1;
        if (c == ']' && items_seen == 0 && !item_started) {
          place = Place::after_list;  // the empty list
          continue;
        }
        if (!end_item()) return {};
        if (c == ']') {
          place = Place::after_list;
          continue;
        }
        piece += c;
        if (piece_end >= kPieceBytes && !parse_whole_items()) return {};
        continue;
      }
      if (!is_json_blank(c)) item_started = true;
      if (c == '"') in_string = true;
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (depth == 0) return {};
        --depth;
      }
    }
    if (place == Place::in_list) piece.append(data + copied, got - copied);
  }
  if (in.bad() || place != Place::after_list) return {};
  if (items_seen > 0 && !parse_whole_items()) return {};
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
