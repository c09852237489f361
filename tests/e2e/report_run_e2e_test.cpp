// Runs the built executable on small log trees and checks what a user sees:
// progress lines, exit statuses and the reports of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

#include "report/report_figures.h"
#include "platform/platform.h"
#include "base/json.h"
#include "run/analysis_cache.h"
#include "run/collected_reports.h"
#include "run/report_run.h"
#include "site/page_records.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::run_kessalo;
using testing::write_file;

// Written with forward slashes; the reports give the same path with backslashes, and progress
// lines use the platform's separator.
constexpr std::string_view kMainLog = "NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log";
// Unlike the main log's name this one has no month such as "-202401" at its end, so its report has
// an empty filename_month.
constexpr std::string_view kSchedulerLog =
    "NINA/SchedulerPlugin/Logs/TS-20240116-200000-3.0.0.1234.99.log";

// Six lines but four records: the two lines without a timestamp belong to the ERROR before them.
// That ERROR, the INFO about the failed plate solve and the WARNING count as one problem each, so
// the level alone does not decide. Changing this text changes the counts and line numbers expected
// below.
constexpr std::string_view kMainText =
    "2024-01-15T21:03:44.0000|INFO|App.cs|Start|10|Starting\r\n"
    "2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n"
    "System.Exception: no camera\r\n"
    "   at Camera.Capture()\r\n"
    "2024-01-15T21:05:00.0000|INFO|Solver.cs|Solve|30|Plate solve failed\r\n"
    "2024-01-15T21:06:00.0000|WARNING|Dome.cs|Sync|40|Dome slow\r\n";

// Lines end in a bare LF here and in CRLF in the main log, so the tests cover both.
constexpr std::string_view kSchedulerText =
    "2024-01-16T20:00:00.0000|INFO|TSLogger.cs|Run|1|Scheduler started\n"
    "2024-01-16T20:00:05.0000|ERROR|TSLogger.cs|Run|2|Target Scheduler lost connection\n";

// The fixture holds one main log and one scheduler log below a search folder. The report folder
// lies beside it, not inside, and is not created here, so tests can tell whether a run made it.
class ReportRun : public ::testing::Test {
 protected:
  ReportRun() {
    write_file(root / kMainLog, kMainText);
    write_file(root / kSchedulerLog, kSchedulerText);
  }
  testing::ScopedTempDir dir;
  std::filesystem::path root = dir / "search";
  std::filesystem::path out = dir / "report";
};

TEST_F(ReportRun, CommandLinePrintsProgressAndTheStartPage) {
  auto result = run_kessalo({"--cli", "--root", root.string(), "--out", out.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  auto lines = result.out_lines();
  // Three lines of introduction, one for each of the two logs, the summary and the start page: 3 +
  // 2 + 1 + 1 = 7. The check has to stop the test, as the lines are indexed below.
  ASSERT_EQ(lines.size(), 7u) << result.out;
  EXPECT_EQ(lines[0], "Search folder: " + root.string());
  EXPECT_EQ(lines[1], "Subfolders: yes");
  EXPECT_EQ(lines[2], "Found 2 log candidates");
  // Progress shows relative paths with the platform's separator.
  auto shown = [](std::string_view relative) {
    return std::filesystem::path(relative).make_preferred().string();
  };
  // The size shown is the number of bytes in the file, CRLF included, so it follows from the text
  // itself.
  EXPECT_EQ(lines[3], "[1/2] scan " + shown(kMainLog) + " (" +
                          std::to_string(kMainText.size()) + " B)");
  EXPECT_EQ(lines[4], "[2/2] scan " + shown(kSchedulerLog) + " (" +
                          std::to_string(kSchedulerText.size()) + " B)");
  EXPECT_EQ(lines[5], "Reused 0 cached logs, scanned 2 logs");
  EXPECT_EQ(lines[6], (out / "index.html").string());
  EXPECT_FALSE(std::filesystem::exists(out / "_entry-cache"));
}

// Folder names outside every ANSI code page reach the program and come back
// in its output unchanged (on Windows through the wide command line).
TEST_F(ReportRun, NonAsciiFolderNamesWorkEndToEnd) {
  // The second name mixes an umlaut with Japanese characters, which no single Western code page
  // covers.
  for (std::string_view name : {"Jürgen", "Ötzi 観測"}) {
    // Conversions go through platform functions because on Windows the path class reads and
    // returns narrow strings in the ANSI code page, which would lose such characters.
    const std::filesystem::path named_root = dir.path() / platform::path_from_text(name);
    // The report goes below the named folder, so the name also has to survive in the start page's
    // path at the end of the output.
    const std::filesystem::path named_out = named_root / "report";
    write_file(named_root / kMainLog, kMainText);
    auto result = run_kessalo({"--cli", "--root", platform::path_text(named_root), "--out",
                               platform::path_text(named_out)});
    EXPECT_EQ(result.status, 0) << name << ": " << result.out << result.err;
    const auto lines = result.out_lines();
    // front() and back() below need at least one line.
    ASSERT_FALSE(lines.empty()) << name;
    EXPECT_EQ(lines.front(), "Search folder: " + platform::path_text(named_root)) << name;
    EXPECT_EQ(lines.back(), platform::path_text(named_out / "index.html")) << name;
    EXPECT_TRUE(std::filesystem::exists(named_out / "index.html")) << name;
  }
}

TEST_F(ReportRun, ReportsCarryCountsCategoriesExamplesAndStatus) {
  // Called within the test process, so the report fields can be checked directly instead of
  // through printed text or pages.
  CollectedReports run = collect_reports(root, out, {});
  ASSERT_EQ(run.reports.size(), 2u);
  const Report& main = run.reports[0];
  EXPECT_EQ(main.relpath, "NINA\\Logs\\20240115-210344-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(main.group, "NINA Hauptlog");
  EXPECT_EQ(main.line_count, 6);
  EXPECT_EQ(main.parsed_records, 4);
  EXPECT_FALSE(main.entries_limited);
  // The items are a list, not a map, so their order is compared too.
  EXPECT_EQ(main.category_counts.items,
            (std::vector<std::pair<std::string, int64_t>>{
                {"Kamera nicht verbunden oder Belichtung fehlgeschlagen", 1},
                {"Platesolving fehlgeschlagen", 1},
                {"Allgemeiner Fehler", 1}}));
  // Ends the test if the camera category is not first, because the example is taken from that
  // entry.
  ASSERT_EQ(main.examples.front().category, "Kamera nicht verbunden oder Belichtung fehlgeschlagen");
  const IssueExample& camera = main.examples.front().examples.at(0);
  // Line numbers count from 1: the ERROR is the second line of kMainText.
  EXPECT_EQ(camera.line_number, 2);
  EXPECT_EQ(camera.context,
            (std::vector<std::string>{"System.Exception: no camera", "   at Camera.Capture()"}));
  EXPECT_EQ(status_for(main).word, "Kamera/Belichtung");
  EXPECT_FALSE(main.is_duplicate);

  const Report& scheduler = run.reports[1];
  EXPECT_EQ(scheduler.group, "Target Scheduler Plugin");
  EXPECT_EQ(scheduler.filename_month, "");
  // Only the ERROR is counted; the INFO record "Scheduler started" adds nothing.
  EXPECT_EQ(scheduler.category_counts.items,
            (std::vector<std::pair<std::string, int64_t>>{{"Target Scheduler Debug/Status", 1}}));
  // The status word is not simply the category: this log's only category is a scheduler one, yet
  // its ERROR yields "Fehler".
  EXPECT_EQ(status_for(scheduler).word, "Fehler");
}

TEST_F(ReportRun, CopiesOfALogAreMarkedAsDuplicates) {
  // Same file name and same text in another folder, so three logs are found and two of them are
  // alike.
  write_file(root / "OldKessalo/20240115-210344-3.0.0.1234.5678-202401.log", kMainText);
  CollectedReports run = collect_reports(root, out, {});
  ASSERT_EQ(run.reports.size(), 3u);
  int duplicates = 0;
  // The loop does not rely on the position of the copy. One mark in total, pointing to the log in
  // NINA/Logs, means that this log itself counts as the original.
  for (const Report& report : run.reports) {
    if (report.is_duplicate) {
      ++duplicates;
      EXPECT_EQ(report.duplicate_of, "NINA\\Logs\\20240115-210344-3.0.0.1234.5678-202401.log");
      EXPECT_EQ(status_for(report).word, "Duplikat");
    }
  }
  EXPECT_EQ(duplicates, 1);
}

TEST_F(ReportRun, NoLogsLeavesTheOutputFolderAlone) {
  // A folder of its own, because the fixture's search folder already holds two logs.
  testing::ScopedTempDir empty;
  write_file(out / "index.html", "old report");
  auto result = run_kessalo({"--cli", "--root", empty.path().string(), "--out", out.string()});
  EXPECT_EQ(result.status, 2);
  // The last line is the closing message with the folder; the one before it is progress. Both go
  // to standard output.
  EXPECT_EQ(result.out_lines(),
            (std::vector<std::string>{
                "Search folder: " + empty.path().string(), "Subfolders: yes",
                "No NINA log files found. Existing report left unchanged.",
                "No NINA log files found below " + empty.path().string()}));
  EXPECT_EQ(testing::read_file(out / "index.html"), "old report");

  // A search folder that is not there, or a file, says so.
  write_file(dir / "a-file", "text");
  for (const auto& [search, reason] :
       {std::pair{dir / "missing", "Search folder does not exist: "},
        std::pair{dir / "a-file", "Search path is not a folder: "}}) {
    // These runs omit --cli and still have to end with a printed reason.
    auto refused = run_kessalo({"--root", search.string(), "--out", (dir / "new").string()});
    EXPECT_EQ(refused.status, 2) << reason;
    EXPECT_EQ(refused.out_lines().back(), reason + search.string());
    // The search folder has to be checked before the output folder is created, or a mistyped path
    // would leave an empty report folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  }
}

TEST_F(ReportRun, EmptyReportWhenAllowed) {
  testing::ScopedTempDir empty;
  // The same empty search ends with status 2 in the test above; --allow-empty-report lets the run
  // go on and succeed.
  auto result = run_kessalo({"--cli", "--root", empty.path().string(), "--out", out.string(),
                             "--allow-empty-report", "--no-subfolders"});
  EXPECT_EQ(result.status, 0) << result.err;
  auto lines = result.out_lines();
  // Only the first four lines are indexed below, so further ones are allowed.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Subfolders: no");
  EXPECT_EQ(lines[2], "Found 0 log candidates");
  EXPECT_EQ(lines[3], "Reused 0 cached logs, scanned 0 logs");
  EXPECT_TRUE(std::filesystem::is_directory(out));
}

// The main log lies two folders below the root and the scheduler log three, so a search of the
// root alone finds neither and ends like an empty one.
TEST_F(ReportRun, WithoutSubfoldersLogsInNinaLogsAreNotFound) {
  auto result = run_kessalo({"--cli", "--root", root.string(), "--out", out.string(),
                             "--no-sub"});  // a unique prefix of --no-subfolders
  EXPECT_EQ(result.status, 2) << result.err;
}

TEST_F(ReportRun, OutputFolderThatIsAFileEndsWithStatusOne) {
  // With a file at this path the output folder cannot be created. That is a failed run with status
  // 1 and a message on standard error, not the status 2 of a search without logs.
  write_file(out, "a file");
  auto result = run_kessalo({"--cli", "--root", root.string(), "--out", out.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("kessalo: "), std::string::npos) << result.err;
}

// The metadata database is never repaired or replaced: a file that is not a
// database ends the run with SQLite's own message and stays as it was.
TEST_F(ReportRun, DatabaseThatIsNotADatabaseEndsTheRunAndIsLeftAlone) {
  const auto local = dir / "local";
  const auto database = local / "Tovimar/Kessalo/nina_fits_header_cache.sqlite";
  // An SQLite database starts with a fixed header text, which 4096 equal bytes cannot contain.
  const std::string garbage(4096, '\x5a');
  write_file(database, garbage);
  // The second argument sets environment variables for the program; LOCALAPPDATA leads it to the
  // prepared file.
  auto result = run_kessalo({"--cli", "--root", root.string(), "--out", out.string()},
                            {"LOCALAPPDATA=" + local.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("file is not a database"), std::string::npos) << result.err;
  // Comparing all bytes shows that the run did not write to the file even partly.
  EXPECT_EQ(testing::read_file(database), garbage);
}

// Every file of a report folder, with the times of the run blanked out.
std::map<std::string, std::string> report_files(const std::filesystem::path& out) {
  // Matches up to the seconds, as in "2024-01-15T21:03:44", and leaves a fraction behind it in
  // place. Static, so the pattern is compiled only once for all calls.
  static const std::regex run_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(out)) {
    if (!item.is_regular_file()) continue;
    const std::string text = testing::read_file(item.path());
    // Names relative to the report folder let the files of two different folders be matched with
    // each other.
    const std::string name = item.path().lexically_relative(out).string();
    // The page records and the analysis file's index hold the times at
    // which their files were written.
    if (name == PAGE_RECORDS || name == REPORT_INDEX) continue;
    // The analysis file keeps the logs' own times too; only its head is the run's.
    files[name] = name == "nina_log_analysis.json"
                      ? std::regex_replace(text, std::regex(R"("generated": "[^"]*")"), "")
                      : std::regex_replace(text, run_time, "T");
  }
  return files;
}

TEST(ReportRunThreads, OutputDoesNotDependOnTheThreadCount) {
  testing::ScopedTempDir dir;
  // KESSALO_SOURCE_DIR has to be set for this test: getenv returns null otherwise, and no path can
  // be built from that.
  const auto examples = std::filesystem::path(std::getenv("KESSALO_SOURCE_DIR")) / "examples";
  // Index 0 holds the run with one thread, index 1 the run with three.
  std::vector<std::string> progress[2];
  std::map<std::string, std::string> files[2];
  const char* jobs[] = {"1", "3"};
  for (int i = 0; i < 2; ++i) {
    const auto out = dir / jobs[i];
    auto result = run_kessalo({"--cli", "--jobs", jobs[i], "--root", examples.string(), "--out",
                               out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    progress[i] = result.out_lines();
    progress[i].pop_back();  // the start page, in a different folder
    files[i] = report_files(out);
  }
  // The order of the lines is compared too, so progress must not appear in the order in which
  // threads happen to finish.
  EXPECT_EQ(progress[0], progress[1]);
  // The loop below walks only the first run's files; equal sizes make sure that the second run has
  // no additional ones.
  ASSERT_EQ(files[0].size(), files[1].size());
  // Guards against a comparison that passes because both runs wrote next to nothing.
  EXPECT_GT(files[0].size(), 20u);
  for (const auto& [name, text] : files[0]) {
    // count() has to come first, because operator[] would insert an empty entry for a missing
    // name.
    EXPECT_TRUE(files[1].count(name) && files[1][name] == text) << name;
  }
}

// Exposures wait in files of their own during a run; all of them must come
// back for the analysis file, the database and the exposures pages.
TEST(ReportRunThreads, EveryExposureReachesTheAnalysisFileTheDatabaseAndThePages) {
  testing::ScopedTempDir dir;
  const auto examples = std::filesystem::path(std::getenv("KESSALO_SOURCE_DIR")) / "examples";
  const auto out = dir / "out";
  // A LOCALAPPDATA inside the temporary folder gives the run a new database and keeps it away from
  // the user's own.
  auto result = run_kessalo({"--cli", "--root", examples.string(), "--out", out.string()},
                            {"LOCALAPPDATA=" + (dir / "local").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const Json analysis = Json::parse(testing::read_file(out / "nina_log_analysis.json"));
  size_t shown = 0;
  for (const Json& report : analysis["reports"]) {
    // Duplicates are left out, as the pages list the exposures of a copied log only once.
    if (!flag_of(report, "is_duplicate")) shown += list_of(report, "successful_exposures").size();
  }
  // Without this, zero exposures in the analysis file and zero rows in the pages would count as
  // agreement.
  EXPECT_GT(shown, 10u);
  EXPECT_GT(int_of(analysis, "image_metadata_cache_rows"), 0);
  for (const char* lang : {"de", "en"}) {
    const std::string page = testing::read_file(out / lang / "belichtungen.html");
    size_t rows = 0;
    // Counts table rows by a marker that starts with the end of the row's own opening tag. A later
    // cell follows "</td>" instead and does not match. The search resumes one character after each
    // hit, so a hit at 100 continues at 101 and is not found twice.
    for (size_t at = 0; (at = page.find(R"("><td class="nowrap" data-sort=)", at)) != page.npos;
         ++at) {
      ++rows;
    }
    EXPECT_EQ(rows, shown) << lang;
  }
  EXPECT_FALSE(std::filesystem::exists(out / "_entry-cache"));
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  auto help = run_kessalo({"--help"});
  EXPECT_EQ(help.status, 0);
  // Matches only if the help prints the sentence without a line break inside it.
  EXPECT_NE(help.out.find("Nur den gewaehlten Ordner ohne Unterordner durchsuchen."),
            std::string::npos);
  EXPECT_NE(help.out.find("Ordner fuer gecachte Vorschauen, Standard ist <out>/previews."),
            std::string::npos);
  EXPECT_EQ(run_kessalo({"-h"}).status, 0);

  auto version = run_kessalo({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is this one line, so the text has to change together with the program's
  // version.
  EXPECT_EQ(version.out_lines(), (std::vector<std::string>{"Kessalo 2026.05.22.2"}));

  struct Case {
    std::vector<std::string> args;
    std::string_view why;
  };
  // Each of these has to be refused with status 2 and a message on standard error. "--pre" fits
  // two options and is refused, while a prefix that fits only one, such as "--no-sub" above, is
  // accepted.
  const Case malformed[] = {
      {{"--bogus"}, "unknown option"},
      {{"--root"}, "option without its value"},
      {{"--pre", "x"}, "ambiguous prefix of --preview-image and --preview-out"},
      {{"--jobs", "0", "--cli"}, "no thread"},
      {{"--jobs", "-1", "--cli"}, "negative thread count"},
      {{"--jobs", "two", "--cli"}, "not a number"},
      {{"--root", "", "--cli"}, "an empty search folder, not the default one"},
      {{"--out", "", "--cli"}, "an empty output folder"},
      {{"--preview-image", ""}, "an empty image, not the window"},
      {{"--preview-image", "x.fits", "--preview-out", ""}, "an empty preview folder"},
  };
  for (const Case& c : malformed) {
    auto result = run_kessalo(c.args);
    EXPECT_EQ(result.status, 2) << c.why;
    EXPECT_FALSE(result.err.empty()) << c.why;
    // Picks the cases whose first option has an empty value: {"--root", "", "--cli"} must yield
    // "--root braucht einen Wert". The size is tested first because {"--bogus"} has no second
    // element. In the last case args[1] is "x.fits", so only the general checks apply to it.
    if (c.args.size() > 1 && c.args[1].empty()) {
      EXPECT_NE(result.err.find(c.args[0] + " braucht einen Wert"), std::string::npos) << result.err;
    }
  }
}

}  // namespace
}  // namespace kessalo
