// Runs the built executable on hostile and broken input: files that are no
// logs, logs that grow, vanish or cannot be read during a run, loops, deep
// trees and odd names below the search folder, an output folder that
// cannot be one, and a disk that fills up. Each test checks what a user
// gets: the exit status, the message and what the report holds.
#include <chrono>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <limits>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/fits_cache.h"
#include "analysis/line_reader.h"
#include "base/json.h"
#include "base/text.h"
#include "run/analysis_cache.h"
#include "run/data_files.h"
#include "run/report_run.h"
#include "report/row_spill.h"
#include "report/spill_folder.h"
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

// A run held at a known point without timing: its standard output is a
// one-page pipe, filled so that the two lines before discovery fit and
// "Found N log candidates" does not. While the run waits to write that line
// it has found its logs and holds the output folder.
class HeldRun {
 public:
  // False where a test cannot see what a process waits for.
  static bool possible() { return !read_file("/proc/self/syscall").empty(); }

  HeldRun(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const fs::path& root) {
    int pipe_fds[2];
    EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
    const int capacity = fcntl(pipe_fds[1], F_GETPIPE_SZ);
    const std::string first_lines = "Search folder: " + root.string() + "\nSubfolders: yes\n";
    const std::string filler(size_t(capacity) - first_lines.size() - 1, '#');
    EXPECT_EQ(write(pipe_fds[1], filler.data(), filler.size()), ssize_t(filler.size()));
    filler_size_ = filler.size();
    read_fd_ = pipe_fds[0];
    ChildOptions options;
    options.stdout_fd = pipe_fds[1];
    child_ = std::make_unique<KessaloProcess>(args, env, options);
    close(pipe_fds[1]);
    held_ = child_->wait_until([&] { return blocked_writing_stdout(child_->pid()); });
  }
  ~HeldRun() { close(read_fd_); }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  bool held() const { return held_; }
  pid_t pid() const { return child_->pid(); }
  void kill() { child_->kill(); }

  // Lets the run go on to its end: its result, with what it printed after
  // the filler as `out`.
  RunResult release() {
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(read_fd_, buffer, sizeof buffer)) > 0;) {
      output.append(buffer, size_t(n));
    }
    RunResult result = child_->wait();
    result.out = output.substr(std::min(filler_size_, output.size()));
    return result;
  }

 private:
  std::unique_ptr<KessaloProcess> child_;
  int read_fd_ = -1;
  size_t filler_size_ = 0;
  bool held_ = false;
};

// A log deleted, or replaced by a FIFO, after discovery and before its scan
// is listed as unreadable with the reason; a FIFO is never waited on.
TEST_F(HostileInput, LogThatVanishesOrTurnsIntoAFifoAfterDiscoveryIsReportedAsUnreadable) {
  if (!HeldRun::possible()) GTEST_SKIP() << "/proc/PID/syscall is not readable";
  constexpr std::string_view kGoneLog = "NINA/Logs/20240116-210000-3.0.0.1234.5678-202401.log";
  struct Case {
    std::string_view label;
    bool fifo;
    std::string_view reason;
  };
  for (const Case& c : {Case{"deleted", false, "No such file or directory"},
                        Case{"FIFO", true, "not a regular file"}}) {
    write_file(root / kNightLog, night_text(15));
    write_file(root / kGoneLog, night_text(16));
    HeldRun held(args(), env(), root);
    fs::remove(root / kGoneLog);
    if (c.fifo) {
      ASSERT_EQ(mkfifo((root / kGoneLog).c_str(), 0600), 0);
    }
    const RunResult result = held.release();
    ASSERT_TRUE(held.held()) << c.label << ": the run did not stop at its third line: "
                             << result.out;
    ASSERT_EQ(result.status, 0) << c.label << ": " << result.err;
    EXPECT_NE(result.out.find("Found 2 log candidates\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[2/2] scan " + std::string(kGoneLog) + " (0 B)\n"),
              std::string::npos)
        << result.out;

    const Json gone = report_of("20240116-210000-3.0.0.1234.5678-202401.log");
    EXPECT_EQ(gone["status"], "Nicht lesbar") << c.label;
    EXPECT_EQ(gone["line_count"], 0) << c.label;
    EXPECT_NE(text_of(gone, "unreadable").find(c.reason), std::string::npos)
        << c.label << ": " << gone["unreadable"];
    EXPECT_EQ(report_of("20240115-210344-3.0.0.1234.5678-202401.log")["line_count"], 2);
    expect_whole_site(c.label);
    fs::remove(root / kGoneLog);
  }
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

// A line break in the search folder's or a log folder's name splits neither
// a progress line nor a line of the folder list.
TEST_F(HostileInput, LineBreaksInFolderNamesSplitNoLine) {
  const fs::path search = dir / "Backup\nLaptop";
  write_file(search / "Nacht\r\n2" / "20240115-210344-3.0.0.1234.5678-202401.log", night_text(15));
  const RunResult result = KessaloProcess({"--cli", "--root", search.string(), "--out", out.string()},
                                          env())
                               .wait();
  ASSERT_EQ(result.status, 0) << result.err;
  for (const std::string& line : result.out_lines()) {
    EXPECT_TRUE(line.starts_with("Search folder: ") || line.starts_with("Subfolders: ") ||
                line.starts_with("Found ") || line.starts_with("[1/1] scan ") ||
                line.starts_with("Reused ") || line.starts_with(out.string()))
        << line;
  }
  EXPECT_NE(result.out.find("Search folder: " + (dir / "Backup\uFFFDLaptop").string() + "\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(read_file(out / "log-ordner.txt"),
            (dir / "Backup\uFFFDLaptop" / "Nacht\uFFFD\uFFFD2").string() + "\n");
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

// A folder that cannot be read (here one whose path is longer than anyone
// may open) no longer ends the walk: every log beside and after it is
// found, and the run says that it passed a folder over.
TEST_F(HostileInput, FolderThatCannotBeReadIsPassedOverAndCounted) {
  for (int night = 1; night <= 12; ++night) {
    write_file(root / fmt::format("night{:02}/NINA", night) /
                   fmt::format("202401{:02}-210000-3.0.0.1234.5678-202401.log", night),
               night_text(night));
  }
  fs::create_directories(root / "deep");
  const testing::UnreadableFolder unreadable(root / "deep");
  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Found 12 log candidates"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nSkipped 1 folder that could not be read, the first: " +
                            (root / "deep").string() + "/ddd"),
            std::string::npos)
      << result.out;
}

// The run deletes nothing it did not write: not with the output folder as
// the search folder, not logs kept in its spill folder or in a folder named
// like the one older versions copied logs into, and not a file of that name.
TEST_F(HostileInput, RunDeletesNoFileItDidNotWrite) {
  struct Case {
    std::string_view label;
    bool output_is_search_folder;
    std::vector<std::string> files;  // below the output folder, each kept as it is
    std::vector<std::string> lines;  // progress lines that say why
  };
  const std::string spill_log = "_entry-cache/NINA/20240116-210000-3.0.0.1234.5678-202401.log";
  const std::string copied_log = "source-logs/NINA/20240117-210000-3.0.0.1234.5678-202401.log";
  const Case cases[] = {
      {"output folder is the search folder", true, {spill_log, copied_log},
       {"Left " + (out / "_entry-cache").string() +
            " in place: it holds files this program did not write",
        "Left " + (out / "source-logs").string() + " in place: it overlaps the search folder"}},
      {"a file named source-logs", false, {"source-logs"},
       {"Left " + (out / "source-logs").string() +
        " in place: it is not a folder this program made"}},
      {"files named like left-overs of what the run writes, but of other names", false,
       {"notes.txt.0123456789abcdef.tmp", "de/notizen.html.0123456789abcdef.tmp",
        "en/logs/mine.html.0123456789abcdef.tmp", "de/suche.html"},
       {}},
      {"files named like spill files that no run listed", false,
       {"_entry-cache/" + std::string(40, 'a') + ".json",
        "_entry-cache/" + std::string(40, 'b') + ".rows", "_entry-cache/exposures-0.bin"},
       {"Left " + (out / "_entry-cache").string() +
        " in place: it holds files this program did not write"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out);
    fs::remove_all(root);
    write_file(root / kNightLog, night_text(15));
    for (const std::string& file : c.files) write_file(out / file, "kept: " + file);
    const fs::path search = c.output_is_search_folder ? out : root;
    for (int pass = 1; pass <= 2; ++pass) {
      const RunResult result =
          KessaloProcess({"--cli", "--root", search.string(), "--out", out.string()}, env()).wait();
      ASSERT_EQ(result.status, 0) << c.label << ": " << result.err;
      for (const std::string& file : c.files) {
        EXPECT_EQ(read_file(out / file), "kept: " + file) << c.label << ", run " << pass;
      }
      for (const std::string& line : c.lines) {
        EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << c.label << "\n" << result.out;
      }
    }
  }
}

// Links planted where a run once put its temporary files (the target's name
// and ".tmp") would have made it write outside the output folder.
TEST_F(HostileInput, LinksPlantedBesideTheOutputAreNeverWrittenThrough) {
  write_file(root / kNightLog, night_text(15));
  ASSERT_EQ(run().status, 0);
  const fs::path outside = dir / "outside.txt";
  write_file(outside, "not the report's");
  std::vector<std::string> written = testing::files_below(out);
  for (const std::string& file : written) fs::create_symlink(outside, out / (file + ".tmp"));
  fs::create_directories(out / "_entry-cache");
  fs::create_symlink(outside, out / "_entry-cache" /
                                  (std::string(40, '0') + ".json.0123456789abcdef.tmp"));

  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(outside), "not the report's");
  for (const std::string& file : written) {
    EXPECT_TRUE(fs::is_symlink(out / (file + ".tmp"))) << file;
  }
  expect_whole_site("planted links");
}

// A second run into the folder that a run is writing stops at once with a
// message naming that run and changes nothing; the first run ends normally.
// A run killed while it holds the folder blocks no later run.
TEST_F(HostileInput, SecondRunIntoAFolderInUseStopsAndNamesTheFirst) {
  if (!HeldRun::possible()) GTEST_SKIP() << "/proc/PID/syscall is not readable";
  write_file(root / kNightLog, night_text(15));
  ASSERT_EQ(run().status, 0);
  HeldRun first(args(), env(), root);
  ASSERT_TRUE(first.held());
  const std::vector<std::string> before = testing::files_below(out);

  const RunResult second = run();
  EXPECT_EQ(second.status, 1) << second.out;
  EXPECT_NE(second.err.find("Another run is writing the report in " + out.string() +
                            " (Kessalo process " + std::to_string(first.pid()) + ", started "),
            std::string::npos)
      << second.err;
  EXPECT_EQ(testing::files_below(out), before);

  const RunResult first_result = first.release();
  EXPECT_EQ(first_result.status, 0) << first_result.err;
  expect_whole_site("first run");

  HeldRun killed(args(), env(), root);
  ASSERT_TRUE(killed.held());
  killed.kill();
  EXPECT_EQ(killed.release().status, 128 + SIGKILL);
  const RunResult after = run();
  EXPECT_EQ(after.status, 0) << after.err;
  expect_whole_site("run after a killed one");
}

// Exposure times with huge exponents are shown as the log wrote them, not
// written out digit by digit: 200 images of "1e999999s" once made a report
// of 765 MB from a log of 48 KB.
TEST_F(HostileInput, ExposureTimesWithHugeExponentsStayAsShortAsWritten) {
  std::string log;
  for (int i = 0; i < 200; ++i) {
    const std::string time = fmt::format("2024-01-15T21:{:02}:{:02}", i / 60, i % 60);
    log += time + ".0000|INFO|CameraVM.cs|Capture|366|Starting Exposure - Exposure Time: " +
           (i % 2 ? "1e999999s" : "1e308s") + "; Filter: L; Gain: 100; Offset: 10; Binning: 1x1\r\n";
    log += time + fmt::format(".5000|INFO|ImageSaveMediator.cs|Save|88|Saving image at "
                              "C:\\img\\L_{:04}.fits\r\n", i);
  }
  write_file(root / kNightLog, log);
  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  uintmax_t bytes = 0;
  for (const std::string& file : testing::files_below(out)) bytes += fs::file_size(out / file);
  EXPECT_LT(bytes, 10u << 20) << "the report stays near the size of a report of a small log";
  const std::string page = read_file(out / "en" / "belichtungen.html");
  EXPECT_NE(page.find(">1e999999s<"), std::string::npos);
  EXPECT_NE(page.find(">1e308s<"), std::string::npos);
}

// The lock file is written as the run's own: a name that stands for
// another file (a hard link to a log, a symbolic link) is refused before
// anything is written, and the log keeps its bytes.
TEST_F(HostileInput, ALockFileThatStandsForAnotherFileIsRefused) {
  write_file(root / kNightLog, night_text(15));
  const std::string log_bytes = read_file(root / kNightLog);
  fs::create_directories(out);
  const fs::path lock = out / std::string(RUN_LOCK_FILE);
  for (const bool hard : {true, false}) {
    fs::remove(lock);
    if (hard) {
      fs::create_hard_link(root / kNightLog, lock);
    } else {
      fs::create_symlink(root / kNightLog, lock);
    }
    const RunResult result = run();
    EXPECT_EQ(result.status, 1) << hard;
    EXPECT_NE(result.err.find("open lock file " + lock.string() +
                              ": it is a link or has further names"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Remove it and start again"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(root / kNightLog), log_bytes) << hard;
    EXPECT_EQ(testing::files_below(out), std::vector<std::string>{std::string(RUN_LOCK_FILE)});
  }
}

// The refusal names the other run by its lock file's first line, whatever
// a user or program put there: one short line, no terminal escapes.
TEST_F(HostileInput, ARefusalShowsTheLockHolderAsOneShortLine) {
  if (!HeldRun::possible()) GTEST_SKIP() << "/proc/PID/syscall is not readable";
  write_file(root / kNightLog, night_text(15));
  ASSERT_EQ(run().status, 0);
  HeldRun first(args(), env(), root);
  ASSERT_TRUE(first.held());
  // The holder's text rewritten through a second descriptor while the lock holds.
  std::string hostile;
  for (int i = 0; i < 200'000; ++i) hostile += "\x1b[2J\x1b]0;pwned\x07\n";
  write_file(out / std::string(RUN_LOCK_FILE), hostile);
  const RunResult second = run();
  EXPECT_EQ(second.status, 1);
  EXPECT_LT(second.err.size(), 1000u) << second.err.substr(0, 300);
  EXPECT_EQ(second.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
  EXPECT_EQ(first.release().status, 0);
}

// An error storm, a device failing every second for hours, no longer puts
// one timeline event per problem line on the detail page and again on each
// of its section pages: a page's size grows with its own rows.
TEST_F(HostileInput, ErrorStormKeepsEachPageLinearInItsRows) {
  std::string text;
  constexpr int kLines = 30000;
  for (int second = 0; second < kLines; ++second) {
    const int hour = 20 + second / 3600;
    text += fmt::format("2024-01-{:02}T{:02}:{:02}:{:02}.0000|ERROR|Camera.cs|Capture|22|"
                        "Camera not connected\r\n",
                        15 + hour / 24, hour % 24, second / 60 % 60, second % 60);
  }
  write_file(root / kNightLog, text);
  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  size_t pages = 0;
  for (const auto& entry : fs::directory_iterator(out / "en/logs")) {
    const std::string page = read_file(entry.path());
    const std::string events = page.substr(page.find("const TIMELINE_EVENTS = "),
                                           page.find("const LOG_SUMMARY") -
                                               page.find("const TIMELINE_EVENTS = "));
    size_t count = 0;
    for (size_t at = events.find("\"log_id\""); at != std::string::npos;
         at = events.find("\"log_id\"", at + 1)) {
      ++count;
    }
    EXPECT_LE(count, 501u) << entry.path();
    EXPECT_LT(page.size(), 12u << 20) << entry.path();
    ++pages;
  }
  EXPECT_EQ(pages, 5u);  // the detail page, three sections, all sections
}

// Counts in an edited analysis file that a sum would take past the largest
// number stop there instead of turning negative.
TEST_F(HostileInput, EditedHugeCountsSaturateInsteadOfOverflowing) {
  // Above the row limit, so that the next run takes the stored report over.
  const fs::path big = root / "NINA/Logs/20240118-210000-3.0.0.1234.5678-202401.log";
  write_file(big, night_text(18));
  fs::resize_file(big, (25u << 20) + 1);
  ASSERT_EQ(run().status, 0);
  Json data = analysis();
  data["reports"][0]["level_counts"] =
      Json{{"ERROR", std::numeric_limits<int64_t>::max()}, {"FATAL", 1}};
  write_file(out / REPORT_CACHE, data.dump(2));

  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("] cached "), std::string::npos) << result.out;
  const std::string summary = read_file(out / SUMMARY_CSV);
  EXPECT_NE(summary.find(";9223372036854775807;"), std::string::npos) << summary;
  for (std::string_view page : {"en/index.html", "en/logs.html"}) {
    const std::string text = read_file(out / page);
    EXPECT_EQ(text.find("-9223372036854775808"), std::string::npos) << page;
    EXPECT_NE(text.find("9223372036854775807"), std::string::npos) << page;
  }
}

// A log that an editor saved as "Unicode" (UTF-16 with a byte order mark,
// either byte order) is scanned like its UTF-8 original, never passed as
// clean.
TEST_F(HostileInput, Utf16LogsAreScannedLikeTheirUtf8Original) {
  const std::string original = night_text(15);
  auto utf16 = [&original](bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : original) {
      bytes += big_endian ? '\0' : c;
      bytes += big_endian ? c : '\0';
    }
    return bytes;
  };
  write_file(root / "NINA/Logs/20240115-utf8.log", original);
  write_file(root / "NINA/Logs/20240115-utf16le.log", utf16(false));
  write_file(root / "NINA/Logs/20240115-utf16be.log", utf16(true));
  const RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.err;
  const Json utf8 = report_of("20240115-utf8.log");
  ASSERT_EQ(utf8["parsed_records"], 2);
  for (std::string_view name : {"20240115-utf16le.log", "20240115-utf16be.log"}) {
    const Json report = report_of(name);
    for (const char* key : {"line_count", "parsed_records", "level_counts", "category_counts",
                            "status", "first_timestamp", "last_timestamp"}) {
      EXPECT_EQ(report[key], utf8[key]) << name << " " << key;
    }
  }
}

// Failures that said nothing or the wrong thing: an image whose header
// claims a size no image has, a database that is no database, a stray word
// on the command line, a folder where a preview should be.
TEST_F(HostileInput, FailuresSayWhatFailedAndWhere) {
  auto chunk = [](std::string_view type, std::string_view data) {
    auto be32 = [](uint32_t v) {
      return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string body = std::string(type) + std::string(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (char byte : body) {
      crc ^= static_cast<unsigned char>(byte);
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return be32(uint32_t(data.size())) + body + be32(~crc);
  };
  const std::string huge_header = std::string("\x77\x35\x94\x00\x77\x35\x94\x00", 8) +
                                  std::string("\x08\x02\0\0\0", 5);
  const fs::path png = dir / "huge.png";
  write_file(png, std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", huge_header) +
                      chunk("IEND", ""));
  const RunResult preview = KessaloProcess({"--preview-image", png.string(), "--preview-out",
                                            (dir / "previews").string()},
                                           env())
                                .wait();
  EXPECT_EQ(preview.status, 3);
  const std::string prefix = "Preview failed: read image " + png.string() + ": ";
  ASSERT_TRUE(preview.out.starts_with(prefix)) << preview.out;
  EXPECT_NE(preview.out.substr(prefix.size()).find_first_not_of(" \n"), std::string::npos)
      << "no reason: " << preview.out;

  const fs::path image = dir / "frame.png";
  write_file(image, "not decoded: its preview's name is taken");
  fs::create_directories(dir / "previews" / preview_cache_filename(fs::canonical(image).string()));
  const RunResult taken = KessaloProcess({"--preview-image", image.string(), "--preview-out",
                                          (dir / "previews").string()},
                                         env())
                              .wait();
  EXPECT_EQ(taken.status, 3) << taken.out;
  EXPECT_TRUE(taken.out.starts_with("Preview failed: ")) << taken.out;

  const RunResult stray =
      KessaloProcess({"--root", "sp", "ace", "--out", out.string()}, env()).wait();
  EXPECT_EQ(stray.status, 2);
  EXPECT_NE(stray.err.find("unerwartetes Argument \"ace\""), std::string::npos) << stray.err;
  EXPECT_FALSE(fs::exists(out));

  write_file(root / kNightLog, night_text(15));
  const fs::path database = local / "Tovimar/Kessalo/nina_fits_header_cache.sqlite";
  write_file(database, std::string(4096, 'Z'));
  const RunResult broken = run();
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("prepare the image metadata database " + database.string() +
                            ": file is not a database"),
            std::string::npos)
      << broken.err;
}

// --- A full disk -------------------------------------------------------------
//
// RLIMIT_FSIZE stands in for a full disk: a write past the limit fails with
// EFBIG. The limit is set from the sizes of the files a first run wrote, so
// that the second run fails at a chosen file.

class FullDisk : public HostileInput {
 protected:
  void write_logs(int count, bool grown = false) const {
    for (int day = 1; day <= count; ++day) {
      char name[64];
      std::snprintf(name, sizeof name, "2024%04d-210344-3.0.0.1234.5678-202401.log", 100 + day);
      std::string text = night_text(day);
      if (grown) text += "2024-01-01T23:00:00.0000|WARNING|Guider.cs|Guide|7|Star lost\r\n";
      write_file(root / "NINA/Logs" / name, text);
    }
  }
  // A run over unchanged logs writes no file whose content stays the same;
  // these make the next run write anew what they change.
  void touch_logs() const {
    for (const std::string& file : testing::files_below(root)) {
      fs::last_write_time(root / file, fs::last_write_time(root / file) - std::chrono::minutes(5));
    }
  }
  // The output folder's files, without the spill folder that a failed run
  // leaves for the next one to remove and the lock file that names the run.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& file : testing::files_below(out)) {
      if (!file.starts_with(SPILL_FOLDER) && file != RUN_LOCK_FILE) {
        files[file] = read_file(out / file);
      }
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

// The logs' times change, which only the analysis file shows: its write
// fails, and nothing of the site changes.
TEST_F(FullDisk, WhileWritingTheAnalysisFileLeavesAnalysisAndSiteAsTheyWere) {
  write_logs(3);
  ASSERT_EQ(run().status, 0);
  const auto before = snapshot();
  touch_logs();
  run_with_limit(before.at(std::string(REPORT_CACHE)).size() - 1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(FullDisk, WhileWritingDetailPagesLeavesEveryPageWhole) {
  write_logs(3);
  ASSERT_EQ(run().status, 0);
  const auto before = snapshot();
  const size_t detail_page = largest("de/logs/", before);
  ASSERT_LT(before.at(std::string(REPORT_CACHE)).size() + 1000, detail_page);
  write_logs(3, /*grown=*/true);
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
  write_logs(28, /*grown=*/true);
  run_with_limit((earlier + list) / 2);
  EXPECT_NO_THROW(analysis());
  expect_whole_site("log list");
}

}  // namespace
}  // namespace kessalo
