// What each log's pages were made from, kept beside the site so that the
// next run leaves a log's pages alone while nothing they show has changed.
// Folders only grow between runs, and most of a site is the pages of logs
// that did not change: rewriting them is most of a second run's work.
//
// A log's pages show its report, its rows, its compacted exposures, the
// folder list of the page frame and the program's own markup, style sheet
// and script. The fingerprint of its pages is a digest of all of them but
// the rows; the rows are a function of the log's bytes, which the report's
// size and modification time stand for, as they do for the analysis file's
// cache. The record of a log also lists the files its pages were written
// to, each with its size and time: a page that anything else changed or
// removed is written again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace kessalo {

// The file of the records, directly in the output folder.
inline constexpr std::string_view PAGE_RECORDS = "kessalo-pages.dat";

// One page file of a log: its path below the output folder, its size and
// its time of last writing (the file system's ticks).
struct PageFile {
  std::string name;
  int64_t size = 0;
  int64_t written = 0;
};

struct LogPagesRecord {
  int64_t size = 0;          // the log's size and modification time, as in its report
  std::string mtime;
  std::string fingerprint;   // log_pages_fingerprint
  std::vector<PageFile> files;
};

// The records by the lookup key (path_lookup_key) of each log's resolved
// path.
using PageRecords = std::map<std::string, LogPagesRecord>;

// The records that the previous run left in `out_dir`; none when the file is
// missing, damaged or of another format (each case only costs the next run
// the work of writing every page).
PageRecords read_page_records(const std::filesystem::path& out_dir);

// Writes `records` into `out_dir`, replacing the file whole.
void write_page_records(const std::filesystem::path& out_dir, const PageRecords& records);

// Whether the pages of the log at `log` (resolved) are likely to stand as
// they are: its record holds the size and modification time the file has
// now. The run then need not keep the log's rows when it scans it.
bool pages_may_stand(const PageRecords& records, const std::filesystem::path& log);

// The digest of everything the pages of `report` show but its rows (see
// above), for pages named `slug` in the languages `langs` with the folder
// list `folders`. Reads the report's compacted exposures.
std::string log_pages_fingerprint(const Report& report, std::string_view slug,
                                  std::span<const std::string_view> langs,
                                  std::span<const std::string> folders);

// The record of pages just written to `files` (below `out_dir`) from
// `report` with `fingerprint`; the files are looked at for their size and
// time. When one cannot be looked at, the record has no fingerprint and
// never matches.
LogPagesRecord record_of_pages(const Report& report, std::string fingerprint,
                               const std::filesystem::path& out_dir,
                               std::span<const std::filesystem::path> files);

// Whether `record` was made from `fingerprint` and every file it lists
// still has the size and time it had then.
bool pages_stand(const LogPagesRecord& record, std::string_view fingerprint,
                 const std::filesystem::path& out_dir);

}  // namespace kessalo
