// Runs the built executable on hostile and broken input: files that are no
// logs, logs that grow, vanish or cannot be read during a run, loops, deep
// trees and odd names below the search folder, an output folder that
// cannot be one, and a disk that fills up. Each test checks what a user
// gets: the exit status, the message and what the report holds.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/line_reader.h"
#include "base/json.h"
#include "base/text.h"
#include "run/analysis_cache.h"
#include "run/data_files.h"
#include "report/entry_spill.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::KessaloProcess;
using testing::read_file;
using testing::RunResult;
using testing::write_file;
using namespace std::string_view_literals;

constexpr std::string_view kNightLog = "NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log";

// A small log of the night of January `day`. Logs with equal content are
// copies of each other, which get no pages of their own.
std::string night_text(int day) {
  char text[256];
  std::snprintf(text, sizeof text,
                "2024-01-%02dT21:03:44.0000|INFO|App.cs|Start|10|Starting\r\n"
                "2024-01-%02dT21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n",
                day, day);
  return text;
}

// A page cut off by a failed write lacks its end.
bool is_whole_page(std::string_view page) {
  while (!page.empty() && (page.back() == '\n' || page.back() == '\r')) page.remove_suffix(1);
  return page.ends_with("</html>");
}

std::string file_name_of(const Json& report) {
  std::string relpath = text_of(report, "relpath");
  return relpath.substr(relpath.find_last_of('\\') + 1);
}

class HostileInput : public ::testing::Test {
 protected:
  std::vector<std::string> args() const {
    return {"--cli", "--root", root.string(), "--out", out.string()};
  }
  std::vector<std::string> env() const { return {"LOCALAPPDATA=" + local.string()}; }
  RunResult run(const ChildOptions& options = {}) const {
    return KessaloProcess(args(), env(), options).wait();
  }
  Json analysis() const { return Json::parse(read_file(out / REPORT_CACHE)); }
  // The report of the log with this file name; fails the test when there
  // is none.
  Json report_of(std::string_view file_name) const {
    const Json data = analysis();
    for (const Json& report : data["reports"]) {
      if (file_name_of(report) == file_name) return report;
    }
    ADD_FAILURE() << "no report of " << file_name;
    return Json::object();
  }
  // Every page of the site in both languages is there and whole.
  void expect_whole_site(std::string_view label) const {
    size_t pages = 0;
    for (const std::string& file : testing::files_below(out)) {
      if (!file.ends_with(".html")) continue;
      ++pages;
      EXPECT_TRUE(is_whole_page(read_file(out / file))) << label << ": " << file;
    }
    EXPECT_GE(pages, 15u) << label;
  }

  testing::ScopedTempDir dir;
  fs::path root = dir / "search";
  fs::path out = dir / "report";
  fs::path local = dir / "local";
};

// The reader keeps kMaxLineBytes of a line: a log cut off by a crash and
// filled with zeros up to 200 MB is one line, and the run neither holds it
// whole nor fails.
TEST_F(HostileInput, LogOfOneLineOf200MegabytesIsReadWithBoundedMemory) {
  write_file(root / kNightLog, night_text(15));
  const fs::path huge = root / "NINA/Logs/20240117-210000-3.0.0.1234.5678-202401.log";
  write_file(huge, "2024-01-17T21:00:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected ");
  fs::resize_file(huge, 200u << 20);  // sparse: zero bytes, no line break

  KessaloProcess child(args(), env());
  const RunResult result = child.wait();
  ASSERT_EQ(result.status, 0) << result.err;
// A sanitizer's shadow memory counts too.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(child.peak_memory_kib(), 160 * 1024) << "the line was held whole";
#endif
  EXPECT_NE(result.out.find("[2/2] scan NINA/Logs/20240117-210000-3.0.0.1234.5678-202401.log "
                            "(200.0 MB)"),
            std::string::npos)
      << result.out;

  const Json big = report_of("20240117-210000-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(big["line_count"], 1);
  EXPECT_EQ(big["parsed_records"], 1);
  EXPECT_EQ(big["unreadable"], "");
  EXPECT_EQ(big["entries_limited"], true);
  const Json& example = big["examples"]["Kamera nicht verbunden oder Belichtung fehlgeschlagen"][0];
  EXPECT_LE(text_of(example, "message").size(), kMaxLineBytes);
  EXPECT_EQ(report_of("20240115-210344-3.0.0.1234.5678-202401.log")["line_count"], 2);
  for (std::string_view lang : {"de", "en"}) {
    EXPECT_TRUE(fs::is_regular_file(out / lang / "logs/20240117-210000-3.0.0.1234.5678-202401.html"))
        << lang;
  }
  expect_whole_site("200 MB line");
}

// Bytes that are no text become lines with U+FFFD; the analysis file and
// the pages stay valid UTF-8.
TEST_F(HostileInput, BinaryFilesNamedLikeLogsAreReadAsText) {
  std::mt19937 random(7);
  std::string noise(256 << 10, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"20240120-000000-zeros.log", std::string(64 << 10, '\0')},
      {"20240121-000000-noise.log", noise},
      {"20240122-000000-utf16.log", std::string("\xFF\xFE" "2\0" "0\0" "2\0" "4\0|\0\n\0"sv)},
  };
  for (const Case& c : cases) write_file(root / "NINA/Logs" / c.name, c.bytes);

  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string analysis_text = read_file(out / REPORT_CACHE);
  EXPECT_TRUE(is_valid_utf8(analysis_text));
  for (const Case& c : cases) {
    size_t lines = 0;
    read_lines_from_text(c.bytes, [&](std::string_view) { ++lines; });
    const Json report = report_of(c.name);
    EXPECT_EQ(report["line_count"], lines) << c.name;
    EXPECT_EQ(report["parsed_records"], 0) << c.name;
    EXPECT_EQ(report["unreadable"], "") << c.name;
    const std::string stem = c.name.substr(0, c.name.size() - 4);
    for (std::string_view lang : {"de", "en"}) {
      const std::string page = read_file(out / lang / "logs" / (stem + ".html"));
      EXPECT_TRUE(is_whole_page(page)) << c.name << " " << lang;
      EXPECT_TRUE(is_valid_utf8(page)) << c.name << " " << lang;
    }
  }
}

// Whether `pid` holds `file` open.
bool holds_open(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    std::error_code link_error;
    if (fs::read_symlink(it->path(), link_error) == file) return true;
  }
  return false;
}

// N.I.N.A. writes its log while a run reads it: the run counts what was
// there when it read, and the next run, seeing a new size, scans again and
// counts every line.
TEST_F(HostileInput, LogAppendedWhileItIsScanned) {
  constexpr std::string_view kLine =
      "2024-01-15T21:03:44.0000|INFO|Sequence.cs|Run|10|Step done\r\n";
  constexpr std::string_view kAppended =
      "2024-01-15T23:00:00.0000|WARNING|Dome.cs|Sync|40|Dome slow\r\n";
  const fs::path log = root / kNightLog;
  // Above the row limit, so that the scan is a plain read.
  const size_t initial_lines = (26u << 20) / kLine.size();
  {
    std::string text;
    for (size_t i = 0; i < initial_lines; ++i) text += kLine;
    write_file(log, text);
  }
  std::string block;
  constexpr size_t kBlockLines = 1000;
  for (size_t i = 0; i < kBlockLines; ++i) block += kAppended;
  constexpr size_t kMaxBlocks = 200;

  // Blocks of whole lines go on from the moment the run opens the log
  // until it ends (or the log has grown by 12 MB).
  KessaloProcess child(args(), env());
  std::atomic<bool> ended{false};
  std::atomic<bool> seen_open{false};
  std::atomic<size_t> blocks{0};
  std::thread writer([&] {
    seen_open = testing::poll_until([&] { return ended || holds_open(child.pid(), log); }) && !ended;
    std::ofstream file(log, std::ios::binary | std::ios::app);
    while (!ended && blocks < kMaxBlocks) {
      file.write(block.data(), static_cast<std::streamsize>(block.size()));
      file.flush();
      ++blocks;
    }
  });
  const RunResult result = child.wait();
  ended = true;
  writer.join();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(seen_open) << "the run ended before the log was seen open";
  const size_t final_lines = initial_lines + blocks * kBlockLines;
  const int64_t counted =
      int_of(report_of("20240115-210344-3.0.0.1234.5678-202401.log"), "line_count");
  EXPECT_GE(counted, static_cast<int64_t>(initial_lines));
  EXPECT_LE(counted, static_cast<int64_t>(final_lines));
  expect_whole_site("first run");

  const RunResult again = run();
  ASSERT_EQ(again.status, 0) << again.err;
  if (blocks > 0) {
    EXPECT_NE(again.out.find("[1/1] scan "), std::string::npos) << again.out;
  }
  const Json report = report_of("20240115-210344-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(report["line_count"], final_lines);
  EXPECT_EQ(report["size"], fs::file_size(log));
}

// Whether a thread of `pid` waits in a write to its standard output.
bool blocked_writing_stdout(pid_t pid) {
  const std::string writing = std::to_string(SYS_write) + " 0x1 ";
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && it != end; it.increment(error)) {
    if (read_file(it->path() / "syscall").starts_with(writing)) return true;
  }
  return false;
}

// A log deleted after discovery and before its scan. The run is held at a
// known point without timing: its standard output is a one-page pipe filled
// so that the two lines before discovery fit and "Found 2 log candidates"
// does not; the log is deleted while the run waits to write that line.
TEST_F(HostileInput, LogThatVanishesAfterDiscoveryIsReportedAsUnreadable) {
  constexpr std::string_view kGoneLog = "NINA/Logs/20240116-210000-3.0.0.1234.5678-202401.log";
  write_file(root / kNightLog, night_text(15));
  write_file(root / kGoneLog, night_text(16));
  if (read_file("/proc/self/syscall").empty()) GTEST_SKIP() << "/proc/PID/syscall is not readable";

  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  const int capacity = fcntl(pipe_fds[1], F_GETPIPE_SZ);
  const std::string first_lines = "Search folder: " + root.string() + "\nSubfolders: yes\n";
  const std::string filler(size_t(capacity) - first_lines.size() - 1, '#');
  ASSERT_EQ(write(pipe_fds[1], filler.data(), filler.size()), ssize_t(filler.size()));

  ChildOptions options;
  options.stdout_fd = pipe_fds[1];
  KessaloProcess child(args(), env(), options);
  close(pipe_fds[1]);
  const bool held = child.wait_until([&] { return blocked_writing_stdout(child.pid()); });
  fs::remove(root / kGoneLog);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
  close(pipe_fds[0]);
  const RunResult result = child.wait();
  ASSERT_TRUE(held) << "the run did not stop at its third line: " << output;
  ASSERT_EQ(result.status, 0) << result.err;
  output.erase(0, filler.size());
  EXPECT_NE(output.find("Found 2 log candidates\n"), std::string::npos) << output;
  EXPECT_NE(output.find("[2/2] scan " + std::string(kGoneLog) + " (0 B)\n"), std::string::npos)
      << output;

  const Json gone = report_of("20240116-210000-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(gone["status"], "Nicht lesbar");
  EXPECT_EQ(gone["line_count"], 0);
  EXPECT_NE(text_of(gone, "unreadable").find("No such file or directory"), std::string::npos)
      << gone["unreadable"];
  EXPECT_EQ(report_of("20240115-210344-3.0.0.1234.5678-202401.log")["line_count"], 2);
  expect_whole_site("vanished log");
}

// Hands the whole tree below `folder` to `user`.
void give_tree_to(const fs::path& folder, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(folder.c_str(), user, group), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0) << entry.path();
  }
}

// A log without read permission is listed as unreadable with the reason; a
// folder without permission is passed over. Permissions do not bind root,
// so as root the run is made as "nobody".
TEST_F(HostileInput, LogAndFolderWithoutPermissionToRead) {
  constexpr std::string_view kLockedLog = "NINA/Logs/20240116-210000-3.0.0.1234.5678-202401.log";
  write_file(root / kNightLog, night_text(15));
  write_file(root / kLockedLog, night_text(16));
  write_file(root / "NINA/Locked/20240117-210000-3.0.0.1234.5678-202401.log", night_text(17));
  fs::create_directories(out);
  fs::create_directories(local);
  ChildOptions options;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root, and there is no user \"nobody\"";
    options.user = nobody->pw_uid;
    options.group = nobody->pw_gid;
    give_tree_to(dir.path(), nobody->pw_uid, nobody->pw_gid);
    const RunResult probe = KessaloProcess({"--version"}, env(), options).wait();
    if (probe.status != 0) {
      GTEST_SKIP() << "running as root, and \"nobody\" cannot run the built program "
                      "(status " << probe.status << ")";
    }
  }
  fs::permissions(root / kLockedLog, fs::perms::none);
  fs::permissions(root / "NINA/Locked", fs::perms::none);

  const RunResult result = run(options);
  fs::permissions(root / "NINA/Locked", fs::perms::owner_all);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Found 2 log candidates"), std::string::npos) << result.out;
  const Json locked = report_of("20240116-210000-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(locked["status"], "Nicht lesbar");
  EXPECT_EQ(locked["line_count"], 0);
  EXPECT_NE(text_of(locked, "unreadable").find("Permission denied"), std::string::npos)
      << locked["unreadable"];
  // Pages and the summary must not show a log that could not be read as clean.
  EXPECT_NE(read_file(out / SUMMARY_CSV).find(";Nicht lesbar;0;0;0;NINA\\Logs\\20240116"),
            std::string::npos)
      << read_file(out / SUMMARY_CSV);
  EXPECT_NE(read_file(out / "en/logs.html").find("<span class=\"pill hoch\">Nicht lesbar</span>"),
            std::string::npos);
  expect_whole_site("unreadable log");
}

// Two logs whose names differ only in letter case are two logs here, and
// each detail page shows the lines of its own log.
TEST_F(HostileInput, LogsWhoseNamesDifferOnlyInCaseKeepTheirOwnRows) {
  const std::pair<std::string_view, std::string_view> logs[] = {
      {"20240118-210000-night.log", "lower-case night"},
      {"20240118-210000-NIGHT.log", "UPPER-CASE NIGHT, not a copy"}};
  for (const auto& [name, message] : logs) {
    write_file(root / "NINA/Logs" / name,
               fmt::format("2024-01-18T21:03:44.0000|INFO|App.cs|Start|10|{}\r\n", message));
  }
  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Found 2 log candidates"), std::string::npos) << result.out;
  for (std::string_view lang : {"de", "en"}) {
    std::map<std::string, std::string> page_of_log;  // by the file name in its heading
    for (const auto& page : fs::directory_iterator(out / lang / "logs")) {
      const std::string text = read_file(page.path());
      for (const auto& [name, message] : logs) {
        if (text.find(fmt::format("<h3>{}</h3>", name)) != std::string::npos) {
          page_of_log[std::string(name)] = text;
        }
      }
    }
    ASSERT_EQ(page_of_log.size(), 2u) << lang;
    EXPECT_NE(page_of_log[std::string(logs[0].first)].find(logs[0].second), std::string::npos);
    EXPECT_EQ(page_of_log[std::string(logs[0].first)].find(logs[1].second), std::string::npos);
    EXPECT_NE(page_of_log[std::string(logs[1].first)].find(logs[1].second), std::string::npos);
    EXPECT_EQ(page_of_log[std::string(logs[1].first)].find(logs[0].second), std::string::npos);
  }
}

// Links that lead back up or to themselves are not followed, a link to a
// log counts once, and a log 200 folders deep is found.
TEST_F(HostileInput, LinkLoopsAndADeepTreeBelowTheSearchFolder) {
  write_file(root / kNightLog, night_text(15));
  fs::create_directories(root / "Loop");
  fs::create_directory_symlink(root, root / "Loop/back");
  fs::create_symlink(root / "Loop/self", root / "Loop/self");
  fs::create_symlink(root / kNightLog, root / "NINA/Logs/20240115-copy.log");
  fs::path deep = root;
  for (int level = 0; level < 200; ++level) deep /= "d";
  write_file(deep / "20240118-210000-3.0.0.1234.5678-202401.log", night_text(18));

  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Found 2 log candidates"), std::string::npos) << result.out;
  const Json deep_report = report_of("20240118-210000-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(deep_report["line_count"], 2);
  const std::string relpath = text_of(deep_report, "relpath");
  EXPECT_EQ(std::count(relpath.begin(), relpath.end(), '\\'), 200) << relpath;
  expect_whole_site("loops and depth");
}

// Blanks, umlauts, quotes, ampersands, angle brackets and bytes that are
// no UTF-8 in file and folder names: every log gets its report and pages,
// the pages hold the names escaped and every link to a detail page leads
// to a file.
TEST_F(HostileInput, OddFileAndFolderNames) {
  const std::string odd = "Ordner & \"Nacht\" <b>'\xC3\xA4'";
  const fs::path logs[] = {
      root / odd / "20240119 Nacht & <i>Test \"\xC3\xBC\".log",
      root / "Alt\xE4" / "20240120-\xFF\xFE.log",
      root / "NINA/Logs" / (odd + ".log"),
  };
  for (size_t i = 0; i < std::size(logs); ++i) write_file(logs[i], night_text(19 + int(i)));

  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string analysis_text = read_file(out / REPORT_CACHE);
  EXPECT_TRUE(is_valid_utf8(analysis_text));
  const Json data = analysis();
  EXPECT_EQ(data["reports"].size(), std::size(logs));
  for (const Json& report : data["reports"]) {
    EXPECT_EQ(report["line_count"], 2) << report["relpath"];
    EXPECT_EQ(report["unreadable"], "") << report["relpath"];
  }
  for (std::string_view lang : {"de", "en"}) {
    const std::string list = read_file(out / lang / "logs.html");
    EXPECT_EQ(list.find("<i>Test"), std::string::npos) << lang;
    EXPECT_EQ(list.find("<b>'"), std::string::npos) << lang;
    EXPECT_NE(list.find("&lt;i&gt;Test"), std::string::npos) << lang;
    size_t links = 0;
    for (size_t at = list.find("href=\"logs/"); at != std::string::npos;
         at = list.find("href=\"logs/", at + 1)) {
      const size_t start = at + 6;
      const std::string target = list.substr(start, list.find('"', start) - start);
      EXPECT_TRUE(fs::is_regular_file(out / lang / target)) << lang << ": " << target;
      ++links;
    }
    EXPECT_GE(links, std::size(logs)) << lang;
  }
  expect_whole_site("odd names");
}

// An output folder that is a file, or lies below one, ends the run with
// status 1 and a message naming the path; the file stays as it was.
TEST_F(HostileInput, OutputFolderThatIsOrLiesBelowAFile) {
  write_file(root / kNightLog, night_text(15));
  const fs::path file = dir / "a-file";
  write_file(file, "not a folder");
  for (const fs::path& target : {file, file / "report"}) {
    const RunResult result =
        KessaloProcess({"--cli", "--root", root.string(), "--out", target.string()}, env()).wait();
    EXPECT_EQ(result.status, 1) << target;
    EXPECT_TRUE(result.err.starts_with("kessalo: ")) << result.err;
    EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
    EXPECT_EQ(read_file(file), "not a folder") << target;
  }
}

// --- A full disk -------------------------------------------------------------
//
// RLIMIT_FSIZE stands in for a full disk: a write past the limit fails with
// EFBIG. The limit is set from the sizes of the files a first run wrote, so
// that the second run fails at a chosen file.

class FullDisk : public HostileInput {
 protected:
  void write_logs(int count) const {
    for (int day = 1; day <= count; ++day) {
      char name[64];
      std::snprintf(name, sizeof name, "2024%04d-210344-3.0.0.1234.5678-202401.log", 100 + day);
      write_file(root / "NINA/Logs" / name, night_text(day));
    }
  }
  // The output folder's files, without the spill folder that a failed run
  // leaves for the next one to remove.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& file : testing::files_below(out)) {
      if (!file.starts_with(ENTRY_CACHE_DIR)) files[file] = read_file(out / file);
    }
    return files;
  }
  size_t largest(std::string_view prefix, const std::map<std::string, std::string>& files) const {
    size_t size = 0;
    for (const auto& [name, bytes] : files) {
      if (name.starts_with(prefix) && name.ends_with(".html")) size = std::max(size, bytes.size());
    }
    return size;
  }
  // A run whose every write past `limit` bytes fails: status 1 and the
  // failure's reason on standard error.
  void run_with_limit(uint64_t limit) const {
    ChildOptions options;
    options.file_size_limit = limit;
    const RunResult result = run(options);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_TRUE(result.err.starts_with("kessalo: ")) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
  }
};

TEST_F(FullDisk, WhileWritingTheAnalysisFileLeavesAnalysisAndSiteAsTheyWere) {
  write_logs(3);
  ASSERT_EQ(run().status, 0);
  const auto before = snapshot();
  run_with_limit(before.at(std::string(REPORT_CACHE)).size() - 1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(FullDisk, WhileWritingDetailPagesLeavesEveryPageWhole) {
  write_logs(3);
  ASSERT_EQ(run().status, 0);
  const auto before = snapshot();
  const size_t detail_page = largest("de/logs/", before);
  ASSERT_LT(before.at(std::string(REPORT_CACHE)).size(), detail_page);
  run_with_limit(detail_page - 1);
  EXPECT_NO_THROW(analysis());
  expect_whole_site("detail pages");
  for (const auto& [name, bytes] : snapshot()) {
    EXPECT_FALSE(name.ends_with(".tmp")) << name;
  }
}

TEST_F(FullDisk, WhileWritingTheLogListLeavesEveryPageWhole) {
  // Twenty-eight logs: the log list then outgrows the analysis file and each
  // detail page.
  write_logs(28);
  ASSERT_EQ(run().status, 0);
  const auto before = snapshot();
  // Past every file written before the log list, short of the log list.
  const size_t list = before.at("de/logs.html").size();
  size_t earlier = before.at(std::string(REPORT_CACHE)).size();
  for (std::string_view page : {"de/index.html", "de/befunde.html"}) {
    earlier = std::max(earlier, before.at(std::string(page)).size());
  }
  earlier = std::max(earlier, largest("de/logs/", before));
  ASSERT_LT(earlier, list);
  run_with_limit((earlier + list) / 2);
  EXPECT_NO_THROW(analysis());
  expect_whole_site("log list");
}

}  // namespace
}  // namespace kessalo
