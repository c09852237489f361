/*
 * Moves the rows of a log out of memory into a JSON array file and back. spill_report_entries
 * writes rows a report already holds, while scan_log_into_spill writes them as the scan yields
 * them. Both leave the file's path under `_entries_cache` and the row count under `_entry_count`.
 * entries_for_report and remove_entry_spill find the file through that path alone, so the removal
 * must come after the last read.
 */
#include "pipeline/entry_spill.h"

#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "analysis/log_scan.h"

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// Tested after a whole row has been added, so the buffer can exceed this 1 MiB by the rest of that
// row.
constexpr size_t kFlushBytes = 1 << 20;

// Each byte gives two digits, high half first: 0x3f becomes "3f", and the 20 bytes of a SHA-1
// become 40 digits.
std::string sha1_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

// Falls back step by step instead of failing: the resolved path, else the absolute one, else the
// path as given.
std::filesystem::path resolved_or_absolute(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  auto resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute : resolved;
}

// Collects the text of a spill file and hands it to the stream in pieces,
// so that the text of a large log never exists as a whole.
struct RowListWriter {
  std::ostream& out;
  std::string text = "[";
  int64_t count = 0;

  // Must be called before the text of each row is appended: it puts the separator before every row
  // but the first, and `count` ends up as the number of rows.
  void next_row() {
    if (count++ > 0) text += ", ";
  }
  void flush_if_full() {
    if (text.size() >= kFlushBytes) flush();
  }
  void flush() {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
  // Also needed when there were no rows: the opening bracket is still in the buffer, and the file
  // then holds "[]".
  void finish() {
    text += ']';
    flush();
  }
};

void record_spill(Json& report, const std::filesystem::path& file, int64_t count) {
  report["_entry_count"] = count;
  report["_entries_cache"] = platform::path_text(file);
}

}  // namespace

std::filesystem::path entry_cache_file(const std::filesystem::path& out_dir,
                                       const std::filesystem::path& log) {
  // Folding gives "A.log" and "a.log" in one folder the same digest; entry_cache_files tells such
  // logs apart.
  const std::string key = case_fold(platform::path_text(resolved_or_absolute(log)));
  return out_dir / ENTRY_CACHE_DIR / (sha1_hex(key) + ".json");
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

std::filesystem::path exposure_cache_file(const std::filesystem::path& out_dir, size_t index) {
  return out_dir / ENTRY_CACHE_DIR / fmt::format("exposures-{}.json", index);
}

void spill_report_entries(Json& report, const std::filesystem::path& out_dir,
                          const std::filesystem::path& log) {
  auto entries = report.find("entries");
  if (entries == report.end() || !entries->is_array() || entries->empty()) {
    // A report that comes without its rows still knows how many there were from `entry_count`.
    report["_entry_count"] = int_of(report, "entry_count");
    return;
  }
  const std::filesystem::path file = entry_cache_file(out_dir, log);
  std::filesystem::create_directories(file.parent_path());
  replace_file(file, [&entries](std::ostream& out) {
    RowListWriter rows{out};
    for (const Json& row : *entries) {
      rows.next_row();
      append_json(rows.text, row, JsonStyle{});
      rows.flush_if_full();
    }
    rows.finish();
  });
  // Taken before the list is emptied below.
  const auto count = static_cast<int64_t>(entries->size());
  // Cleared before the keys are added: adding a key moves the report's items.
  *entries = Json::array();
  record_spill(report, file, count);
}

// Builds the text directly, without a Json object for each row. Keys, their order and the spacing
// must stay in step with entry_to_json and append_json, as both ways of spilling promise the same
// content.
void append_entry_json(std::string& out, const LogEntry& entry) {
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"timestamp", &entry.timestamp}, {"level", &entry.level},
      {"source", &entry.source},       {"member", &entry.member},
      {"code_line", &entry.code_line}, {"message", &entry.message},
      {"raw", &entry.raw},             {"category", &entry.category},
  };
  fmt::format_to(std::back_inserter(out), "{{\"line_number\": {}", entry.line_number);
  for (const auto& [key, text] : texts) {
    out += ", \"";
    out += key;
    out += "\": ";
    append_json_string(out, *text);
  }
  out += entry.is_problem ? ", \"is_problem\": true}" : ", \"is_problem\": false}";
}

Json scan_log_into_spill(const std::filesystem::path& log,
                         const std::filesystem::path& search_folder,
                         const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  // Declared outside the writer function because the report is built only after replace_file has
  // returned.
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
    // The writer has produced a file holding "[]" by now; failing to delete it does no harm, since
    // the report does not name it.
    std::filesystem::remove(file, ignored);
    report["_entry_count"] = 0;
  } else {
    record_spill(report, file, count);
  }
  return report;
}

Json entries_for_report(const Json& report) {
  const Json& own = list_of(report, "entries");
  if (!own.empty()) return own;
  const std::string file = text_of(report, "_entries_cache");
  if (file.empty()) return Json::array();
  // Pages without rows are the whole loss when a spill file is missing or
  // damaged; the analysis file never depends on it.
  auto rows = read_json_file(platform::path_from_text(file));
  // Valid JSON that is not an array counts as damaged too.
  return rows && rows->is_array() ? std::move(*rows) : Json::array();
}

// The report keeps its `_entries_cache` path, so a later entries_for_report finds no file and
// gives an empty list.
void remove_entry_spill(const Json& report) {
  const std::string file = text_of(report, "_entries_cache");
  if (file.empty()) return;
  std::error_code ignored;  // the spill folder goes at the end of the run anyway
  std::filesystem::remove(platform::path_from_text(file), ignored);
}

}  // namespace kessalo
