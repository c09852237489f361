#include "report/entry_spill.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <simdjson.h>

#include "analysis/log_scan.h"

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kFlushBytes = 1024 * 1024;

// Collects the text of a spill file and hands it to the stream in pieces,
// so that the text of a large log never exists as a whole.
struct RowListWriter {
  std::ostream& out;
  std::string text = "[";
  int64_t count = 0;

  void next_row() {
    if (count++ > 0) text += ", ";
  }
  void flush_if_full() {
    if (text.size() >= kFlushBytes) flush();
  }
  void flush() { flush_text(out, text); }
  void finish() {
    text += ']';
    flush();
  }
};

void record_spill(Json& report, const std::filesystem::path& file, int64_t count) {
  report["_entry_count"] = count;
  report["_entries_cache"] = platform::path_text(file);
}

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

// The field a key names; RowField::unknown for keys of no field.
RowField row_field_of(std::string_view key) {
  const auto found = std::find(ROW_FIELDS.begin(), ROW_FIELDS.end(), key);
  return found == ROW_FIELDS.end() ? RowField::unknown
                                   : static_cast<RowField>(found - ROW_FIELDS.begin());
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
    switch (row_field_of(key)) {
      case RowField::line_number: ok = read_number(value, row.line_number); break;
      case RowField::timestamp: ok = read_text(value, row.timestamp, false); break;
      case RowField::level: ok = read_text(value, row.level, true); break;
      case RowField::source: ok = read_text(value, row.source, true); break;
      case RowField::member: ok = read_text(value, row.member, true); break;
      case RowField::code_line: break;  // not shown on any page
      case RowField::message: ok = read_text_view(value, message, message_storage); break;
      case RowField::raw: ok = read_text_view(value, raw, raw_storage); break;
      case RowField::category: ok = read_text(value, row.category, true); break;
      case RowField::is_problem: ok = read_flag(value, row.is_problem); break;
      case RowField::unknown: break;
    }
    if (!ok) return false;
  }
  row.text = clean_text(message.empty() ? raw : message);
  return true;
}

// Items of a spill file are parsed in pieces of about this size: a parser
// indexing the file of a 25 MiB log in one piece would take several times
// the file's size in memory.
constexpr size_t kPieceBytes = 1024 * 1024;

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
  platform::File in;
  try {
    in = platform::open_regular_file(path);
  } catch (const std::system_error&) {
    return {};
  }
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

  for (size_t got = block.size(); got == block.size();) {
    got = std::fread(block.data(), 1, block.size(), in.get());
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
  if (std::ferror(in.get()) || place != Place::after_list) return {};
  if (items_seen > 0 && !parse_whole_items()) return {};
  return rows;
}

bool is_hex_digits(std::string_view text, size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<number>" or "<number>-<number>...", as exposure files are numbered.
bool is_numbering(std::string_view text) {
  for (size_t dash = text.find('-'); dash != std::string_view::npos; dash = text.find('-')) {
    if (!is_decimal(text.substr(0, dash))) return false;
    text.remove_prefix(dash + 1);
  }
  return is_decimal(text);
}

// The name of a spill file as entry_cache_files and exposure_spill_file
// give it: 40 hex digits, maybe "-" and a position, then ".json"; or the
// kind of an exposure file, "-", its numbering and ".bin". Earlier versions
// named a log's exposure file "exposures-", its position and ".json".
bool is_spill_name(std::string_view name) {
  if (name.ends_with(".bin")) {
    name.remove_suffix(4);
    for (std::string_view kind : {LOG_EXPOSURE_FILES, STORED_EXPOSURE_FILES, EXPOSURE_RUN_FILES}) {
      if (name.size() > kind.size() && name.starts_with(kind) && name[kind.size()] == '-') {
        return is_numbering(name.substr(kind.size() + 1));
      }
    }
    return false;
  }
  if (!name.ends_with(".json")) return false;
  name.remove_suffix(5);
  if (name.starts_with("exposures-")) return is_decimal(name.substr(10));
  return is_hex_digits(name.substr(0, 40), 40) &&
         (name.size() == 40 || (name[40] == '-' && is_decimal(name.substr(41))));
}

}  // namespace

bool is_spill_file_name(std::string_view name) {
  if (is_temporary_file_name(name)) {
    // "<spill name>.<16 hex digits>.tmp"
    name.remove_suffix(std::string_view(".0123456789abcdef.tmp").size());
  }
  return is_spill_name(name);
}

void prepare_spill_folder(const std::filesystem::path& out_dir) {
  const std::filesystem::path folder = out_dir / ENTRY_CACHE_DIR;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(folder, error);
  if (!error && !std::filesystem::is_directory(status)) {
    throw std::filesystem::filesystem_error(
        "use as spill folder (not a folder this program made; move it away)", folder,
        std::make_error_code(std::errc::file_exists));
  }
  std::filesystem::create_directories(folder);
}

bool remove_spill_folder(const std::filesystem::path& out_dir) {
  const std::filesystem::path folder = out_dir / ENTRY_CACHE_DIR;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(folder, error);
  if (error || !std::filesystem::exists(status)) return true;
  if (!std::filesystem::is_directory(status)) return false;
  bool foreign = false;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (is_spill_file_name(platform::path_text(it->path().filename())) &&
        !it->is_directory(ignored)) {
      std::filesystem::remove(it->path(), ignored);
    } else {
      foreign = true;
    }
  }
  std::error_code ignored;  // a folder that is not empty stays
  std::filesystem::remove(folder, ignored);
  return !foreign;
}

std::filesystem::path entry_cache_file(const std::filesystem::path& out_dir,
                                       const std::filesystem::path& log) {
  const std::string key = case_fold(platform::path_text(resolved_path(log)));
  return out_dir / ENTRY_CACHE_DIR / (platform::digest_hex(platform::DigestKind::sha1, key) + ".json");
}

std::vector<std::filesystem::path> entry_cache_files(
    const std::filesystem::path& out_dir, std::span<const std::filesystem::path> logs) {
  std::vector<std::filesystem::path> files;
  files.reserve(logs.size());
  std::set<std::filesystem::path> taken;
  for (size_t i = 0; i < logs.size(); ++i) {
    std::filesystem::path file = entry_cache_file(out_dir, logs[i]);
    // Digests hold no "-", so a renamed file cannot take a later log's name.
    if (!taken.insert(file).second) {
      file.replace_filename(fmt::format("{}-{}.json", file.stem().string(), i));
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::filesystem::path exposure_spill_file(const std::filesystem::path& spill_dir,
                                          std::string_view kind, size_t index) {
  return spill_dir / fmt::format("{}-{}.bin", kind, index);
}

std::filesystem::path exposure_cache_file(const std::filesystem::path& out_dir, size_t index) {
  return exposure_spill_file(out_dir / ENTRY_CACHE_DIR, LOG_EXPOSURE_FILES, index);
}

void append_entry_json(std::string& out, const LogEntry& entry) {
  fmt::format_to(std::back_inserter(out), "{{\"{}\": {}", row_field(RowField::line_number),
                 entry.line_number);
  const auto texts = row_texts(entry);
  for (size_t i = 0; i < texts.size(); ++i) {
    out += ", \"";
    out += ROW_FIELDS[i + 1];
    out += "\": ";
    append_json_string(out, *texts[i]);
  }
  out += ", \"";
  out += row_field(RowField::is_problem);
  out += entry.is_problem ? "\": true}" : "\": false}";
}

Json scan_log_into_spill(const std::filesystem::path& log,
                         const std::filesystem::path& search_folder,
                         const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  LogReport scanned;
  int64_t count = 0;
  replace_file(file, [&](std::ostream& out) {
    RowListWriter rows{out};
    scanned = scan_log(log, search_folder, /*capture_entries=*/true,
                       [&rows](const LogEntry& entry) {
                         rows.next_row();
                         append_entry_json(rows.text, entry);
                         rows.flush_if_full();
                       });
    rows.finish();
    count = rows.count;
  });
  Json report = report_to_dict(scanned);
  if (count == 0) {
    // Like a report whose rows were spilled afterwards: no rows, no file.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    report["_entry_count"] = 0;
  } else {
    record_spill(report, file, count);
  }
  return report;
}

std::vector<LogRow> rows_from_entries(const Json& entries) {
  std::vector<LogRow> rows;
  if (!entries.is_array()) return rows;
  rows.reserve(entries.size());
  for (const Json& entry : entries) {
    LogRow& row = rows.emplace_back();
    if (!entry.is_object()) continue;
    row.line_number = int_of(entry, row_field(RowField::line_number));
    row.timestamp = text_of(entry, row_field(RowField::timestamp));
    row.level = clean_text(text_of(entry, row_field(RowField::level)));
    row.source = clean_text(text_of(entry, row_field(RowField::source)));
    row.member = clean_text(text_of(entry, row_field(RowField::member)));
    const std::string message = text_of(entry, row_field(RowField::message));
    row.text = clean_text(message.empty() ? text_of(entry, row_field(RowField::raw)) : message);
    row.category = clean_text(text_of(entry, row_field(RowField::category)));
    row.is_problem = flag_of(entry, row_field(RowField::is_problem));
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

void remove_entry_spill(const Json& report) {
  const std::string file = text_of(report, "_entries_cache");
  if (file.empty()) return;
  std::error_code ignored;  // the spill folder goes at the end of the run anyway
  std::filesystem::remove(platform::path_from_text(file), ignored);
}

}  // namespace kessalo
