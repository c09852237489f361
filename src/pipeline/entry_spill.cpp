#include "pipeline/entry_spill.h"

#include <ostream>
#include <string>

#include <openssl/evp.h>

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kFlushBytes = 1 << 20;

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

std::filesystem::path resolved_or_absolute(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  auto resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute : resolved;
}

// Rows are written one by one so that the text of a large log never exists
// as a whole next to its rows.
void write_rows(std::ostream& out, const Json& rows) {
  std::string text = "[";
  bool first = true;
  for (const Json& row : rows) {
    if (!first) text += ", ";
    first = false;
    append_json(text, row, JsonStyle{});
    if (text.size() >= kFlushBytes) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  text += ']';
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

std::filesystem::path entry_cache_file(const std::filesystem::path& out_dir,
                                       const std::filesystem::path& log) {
  const std::string key = case_fold(platform::path_text(resolved_or_absolute(log)));
  return out_dir / ENTRY_CACHE_DIR / (sha1_hex(key) + ".json");
}

void spill_report_entries(Json& report, const std::filesystem::path& out_dir,
                          const std::filesystem::path& log) {
  auto entries = report.find("entries");
  if (entries == report.end() || !entries->is_array() || entries->empty()) {
    report["_entry_count"] = int_of(report, "entry_count");
    return;
  }
  const std::filesystem::path file = entry_cache_file(out_dir, log);
  std::filesystem::create_directories(file.parent_path());
  replace_file(file, [&entries](std::ostream& out) { write_rows(out, *entries); });
  const auto count = static_cast<int64_t>(entries->size());
  // Cleared before the keys are added: adding a key moves the report's items.
  *entries = Json::array();
  report["_entry_count"] = count;
  report["_entries_cache"] = platform::path_text(file);
}

Json entries_for_report(const Json& report) {
  const Json& own = list_of(report, "entries");
  if (!own.empty()) return own;
  const std::string file = text_of(report, "_entries_cache");
  if (file.empty()) return Json::array();
  // Pages without rows are the whole loss when a spill file is missing or
  // damaged; the analysis file never depends on it.
  auto rows = read_json_file(platform::path_from_text(file));
  return rows && rows->is_array() ? std::move(*rows) : Json::array();
}

}  // namespace kessalo
