// The records file: a record file (base/record_file.h) held whole, whose
// first record names its format and each further record one log: its
// lookup key, size, modification time, fingerprint and number of page
// files, then each file's name, size and time.
#include "site/page_records.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include "analysis/exposure_spill.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/local_time.h"
#include "base/paths.h"
#include "base/record_file.h"
#include "platform/platform.h"
#include "report/report_json.h"

namespace kessalo {

namespace {

namespace fs = std::filesystem;

// Changes whenever the records' layout or what the fingerprint covers does.
constexpr std::string_view kFormat = "kessalo page records 1";
constexpr std::string_view kWhat = "page records";

// The program that writes the pages: its markup, style sheet and script
// are all in its executable, so any other build makes other pages.
const std::string& program_identity() {
  static const std::string identity = [] {
    const std::optional<std::string> bytes = read_file_bytes(platform::executable_path());
    // Without its own bytes the program cannot tell its pages from another
    // build's; a fresh text every run never matches a record.
    return bytes ? platform::digest_hex(platform::DigestKind::sha256, *bytes)
                 : "unknown " + std::to_string(platform::process_id());
  }();
  return identity;
}

// The compacted exposures as their file holds them.
std::string exposures_digest(const ExposureList& exposures) {
  std::string bytes;
  if (!exposures.file.empty()) {
    bytes = read_file_bytes(platform::path_from_text(exposures.file)).value_or("unreadable");
  } else {
    for (const ExposureRecord& exposure : exposures.held) append_exposure_record(bytes, exposure);
  }
  return platform::digest_hex(platform::DigestKind::sha256, bytes);
}

}  // namespace

PageRecords read_page_records(const fs::path& out_dir) {
  const std::optional<std::string> bytes = read_file_bytes(out_dir / PAGE_RECORDS);
  if (!bytes) return {};
  PageRecords records;
  try {
    RecordBytesReader reader(*bytes, kWhat);
    if (!reader.next_record() || reader.text() != kFormat) return {};
    while (reader.next_record()) {
      const std::string key(reader.text());
      LogPagesRecord record;
      record.size = reader.number();
      record.mtime = reader.text();
      record.fingerprint = reader.text();
      const int64_t files = reader.number();
      if (files < 0 || static_cast<uint64_t>(files) > bytes->size()) return {};
      for (int64_t i = 0; i < files; ++i) {
        PageFile& file = record.files.emplace_back();
        file.name = reader.text();
        file.size = reader.number();
        file.written = reader.number();
      }
      records[key] = std::move(record);
    }
  } catch (const std::runtime_error&) {
    return {};
  }
  return records;
}

void write_page_records(const fs::path& out_dir, const PageRecords& records) {
  std::string bytes;
  append_record_text(bytes, kFormat);
  for (const auto& [key, record] : records) {
    append_record_text(bytes, key);
    append_record_number(bytes, record.size);
    append_record_text(bytes, record.mtime);
    append_record_text(bytes, record.fingerprint);
    append_record_number(bytes, static_cast<int64_t>(record.files.size()));
    for (const PageFile& file : record.files) {
      append_record_text(bytes, file.name);
      append_record_number(bytes, file.size);
      append_record_number(bytes, file.written);
    }
  }
  append_record_end(bytes);
  replace_file(out_dir / PAGE_RECORDS, [&bytes](std::ostream& out) { flush_text(out, bytes); });
}

bool pages_may_stand(const PageRecords& records, const fs::path& log) {
  const auto found = records.find(path_lookup_key(log));
  if (found == records.end()) return false;
  std::error_code error;
  const auto size = fs::file_size(log, error);
  if (error || static_cast<int64_t>(size) != found->second.size) return false;
  const auto written = fs::last_write_time(log, error);
  return !error && file_mtime_text(written) == found->second.mtime;
}

std::string log_pages_fingerprint(const Report& report, std::string_view slug,
                                  std::span<const std::string_view> langs,
                                  std::span<const std::string> folders) {
  std::string text(kFormat);
  text += '\n';
  text += program_identity();
  for (std::string_view lang : langs) {
    text += '\n';
    text += lang;
  }
  text += "\n\n";
  text += slug;
  for (const std::string& folder : folders) {
    text += '\n';
    text += folder;
  }
  text += "\n\n";
  Report without_exposures = report;
  without_exposures.exposures = {};
  append_report_json(text, without_exposures, JsonStyle{}, 0);
  text += '\n';
  text += exposures_digest(report.exposures);
  return platform::digest_hex(platform::DigestKind::sha256, text);
}

LogPagesRecord record_of_pages(const Report& report, std::string fingerprint,
                               const fs::path& out_dir, std::span<const fs::path> files) {
  LogPagesRecord record{.size = report.size, .mtime = report.mtime, .fingerprint = {}, .files = {}};
  for (const fs::path& file : files) {
    const std::optional<FileStamp> stamp = file_stamp(file);
    // A page that cannot be looked at is written again next time.
    if (!stamp) return record;
    record.files.push_back({.name = platform::path_text(file.lexically_relative(out_dir)),
                            .size = stamp->size,
                            .written = stamp->written});
  }
  record.fingerprint = std::move(fingerprint);
  return record;
}

bool pages_stand(const LogPagesRecord& record, std::string_view fingerprint,
                 const fs::path& out_dir) {
  if (record.fingerprint.empty() || record.fingerprint != fingerprint || record.files.empty()) {
    return false;
  }
  for (const PageFile& page : record.files) {
    const fs::path file = out_dir / platform::path_from_text(page.name);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || error) return false;
    if (file_stamp(file) != FileStamp{page.size, page.written}) return false;
  }
  return true;
}

}  // namespace kessalo
