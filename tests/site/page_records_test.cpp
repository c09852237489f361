// The records of the pages a run wrote: what they are made from (the
// fingerprint), which files they stand in, and their file, read back
// whole, absent or not at all.
#include "site/page_records.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/local_time.h"
#include "base/paths.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr std::string_view kLangs[] = {"de", "en"};

Report a_report() {
  Report report;
  report.path = "C:\\NINA\\Logs\\a.log";
  report.relpath = "NINA\\Logs\\a.log";
  report.size = 120;
  report.mtime = "2024-01-15T21:03:44";
  report.line_count = 3;
  report.exposures.held = {ExposureRecord{.timestamp = "2024-01-15T22:00:00", .path = "C:\\x.fits"}};
  return report;
}

// Everything a log's pages show but its rows changes the fingerprint; the
// same inputs give the same one.
TEST(LogPagesFingerprint, ChangesWithEverythingThePagesShow) {
  const std::vector<std::string> folders = {"C:\\NINA\\Logs"};
  const std::string base = log_pages_fingerprint(a_report(), "a.html", kLangs, folders);
  EXPECT_EQ(base, log_pages_fingerprint(a_report(), "a.html", kLangs, folders));
  EXPECT_EQ(base.size(), 64u);

  Report counted = a_report();
  counted.line_count = 4;
  Report exposed = a_report();
  exposed.exposures.held[0].filter_name = "Ha";
  Report linked = a_report();
  linked.log_file = LogFileLink{.href = "file:///C:/NINA/Logs/a.log", .name = "a.log", .relpath = "a"};
  const std::vector<std::string> others = {"C:\\NINA\\Logs", "D:\\Backup"};
  const std::string different[] = {
      log_pages_fingerprint(counted, "a.html", kLangs, folders),
      log_pages_fingerprint(exposed, "a.html", kLangs, folders),
      log_pages_fingerprint(linked, "a.html", kLangs, folders),
      log_pages_fingerprint(a_report(), "a-2.html", kLangs, folders),
      log_pages_fingerprint(a_report(), "a.html", std::span(kLangs).first(1), folders),
      log_pages_fingerprint(a_report(), "a.html", kLangs, others),
  };
  for (size_t i = 0; i < std::size(different); ++i) EXPECT_NE(different[i], base) << i;
}

TEST(PagesStand, OnlyWhileEveryListedFileIsAsItWasWritten) {
  testing::ScopedTempDir out;
  write_file(out / "de/logs/a.html", "<p>a</p>");
  write_file(out / "en/logs/a.html", "<p>a</p>");
  const std::vector<fs::path> files = {out / "de/logs/a.html", out / "en/logs/a.html"};
  const LogPagesRecord record = record_of_pages(a_report(), "f1", out.path(), files);
  ASSERT_EQ(record.files.size(), 2u);
  EXPECT_EQ(record.files[0].size, 8);
  EXPECT_TRUE(pages_stand(record, "f1", out.path()));
  EXPECT_FALSE(pages_stand(record, "f2", out.path())) << "made from something else";

  // Same size, written again later: someone else's page now.
  const auto was = fs::last_write_time(out / "en/logs/a.html");
  write_file(out / "en/logs/a.html", "<p>b</p>");
  fs::last_write_time(out / "en/logs/a.html", was + std::chrono::seconds(1));
  EXPECT_FALSE(pages_stand(record, "f1", out.path()));
  fs::last_write_time(out / "en/logs/a.html", was);
  EXPECT_TRUE(pages_stand(record, "f1", out.path())) << "the file's time is what tells";
  write_file(out / "en/logs/a.html", "<p>bb</p>");
  fs::last_write_time(out / "en/logs/a.html", was);
  EXPECT_FALSE(pages_stand(record, "f1", out.path())) << "another size";
  fs::remove(out / "en/logs/a.html");
  EXPECT_FALSE(pages_stand(record, "f1", out.path())) << "removed";

  const LogPagesRecord missing =
      record_of_pages(a_report(), "f1", out.path(), std::vector{out / "de/logs/none.html"});
  EXPECT_FALSE(pages_stand(missing, "f1", out.path())) << "a page that was never there";
  EXPECT_FALSE(pages_stand(record_of_pages(a_report(), "f1", out.path(), {}), "f1", out.path()))
      << "no pages at all";
}

// The file reads back as written; every cut-off prefix of it and other
// damage reads as no records at all, never as a part of them.
TEST(PageRecords, ReadBackWholeOrNotAtAll) {
  testing::ScopedTempDir out;
  EXPECT_TRUE(read_page_records(out.path()).empty()) << "no file";
  write_file(out / "de/logs/a.html", "<p>a</p>");
  PageRecords records;
  records["c:\\nina\\logs\\a.log"] =
      record_of_pages(a_report(), "f1", out.path(), std::vector{out / "de/logs/a.html"});
  records["c:\\nina\\logs\\b.log"] = LogPagesRecord{.size = 7, .mtime = "m", .fingerprint = "f2"};
  write_page_records(out.path(), records);
  const PageRecords back = read_page_records(out.path());
  ASSERT_EQ(back.size(), 2u);
  const LogPagesRecord& a = back.at("c:\\nina\\logs\\a.log");
  EXPECT_EQ(a.size, 120);
  EXPECT_EQ(a.mtime, "2024-01-15T21:03:44");
  EXPECT_EQ(a.fingerprint, "f1");
  ASSERT_EQ(a.files.size(), 1u);
  EXPECT_EQ(a.files[0].written, records["c:\\nina\\logs\\a.log"].files[0].written);
  EXPECT_TRUE(pages_stand(a, "f1", out.path()));

  const std::string whole = read_file(out / PAGE_RECORDS);
  for (size_t length = 0; length < whole.size(); ++length) {
    write_file(out / PAGE_RECORDS, whole.substr(0, length));
    EXPECT_TRUE(read_page_records(out.path()).empty()) << "cut to " << length;
  }
  write_file(out / PAGE_RECORDS, "kessalo page records 0");
  EXPECT_TRUE(read_page_records(out.path()).empty()) << "another format";
}

// A log whose record holds the size and time it has now may keep its
// pages; the run then only counts its rows.
TEST(PagesMayStand, WhenTheLogHasTheRecordedSizeAndTime) {
  testing::ScopedTempDir dir;
  const fs::path log = dir / "a.log";
  write_file(log, "12345");
  PageRecords records;
  records[path_lookup_key(resolved_path(log))] =
      LogPagesRecord{.size = 5, .mtime = file_mtime_text(fs::last_write_time(log))};
  EXPECT_TRUE(pages_may_stand(records, resolved_path(log)));
  write_file(log, "123456");
  EXPECT_FALSE(pages_may_stand(records, resolved_path(log)));
  EXPECT_FALSE(pages_may_stand({}, resolved_path(log)));
}

}  // namespace
}  // namespace kessalo
