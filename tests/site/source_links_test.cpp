// Links from the site to the log files where they lie.
#include <gtest/gtest.h>

#include "site/source_links.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::write_file;

// The expected URIs show the encoding rule: letters, digits, "-", "_", ".", "~" and the slashes
// stay, and other bytes become %XX one by one, so "ö", two bytes in UTF-8, gives "%C3%B6". A drive
// path gets three slashes, while a path starting with "//" supplies its own two and its server
// name becomes the URI host. In a POSIX path a backslash is part of a file name and is encoded as
// "%5C".
TEST(FileUri, WindowsAndPosixFormsWithPercentEncodedUtf8) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:/Users/Jörg/N I N A/Logs/a.log", "file:///C:/Users/J%C3%B6rg/N%20I%20N%20A/Logs/a.log"},
      {"d:/x_y.z-1~2/100%;#?.log", "file:///d:/x_y.z-1~2/100%25%3B%23%3F.log"},
      {"//server/share/Log (1).log", "file://server/share/Log%20%281%29.log"},
      {"/home/anna/Grüße/a\\b.log", "file:///home/anna/Gr%C3%BC%C3%9Fe/a%5Cb.log"},
  };
  for (const auto& [path, uri] : cases) {
    EXPECT_EQ(file_uri(path), std::optional<std::string>(uri)) << path;
  }
  // A URI needs an absolute path. "C:a.log" counts as relative because it depends on the current
  // folder of drive C.
  for (std::string_view relative : {"a.log", "C:a.log", ""}) {
    EXPECT_EQ(file_uri(relative), std::nullopt) << relative;
  }
}

Report report_at(std::string path, std::string relpath = {}) {
  Report report;
  report.path = std::move(path);
  report.relpath = std::move(relpath);
  return report;
}

// Only the first report names an existing regular file. The others are a missing file, a folder
// and an empty path, and none of them may end up with a link.
TEST(LinkLogFiles, LinksExistingLogs) {
  testing::ScopedTempDir dir;
  const auto log = dir / "logs" / "Nacht 1.log";
  write_file(log, "x");
  std::vector<Report> reports = {
      report_at(log.string(), "logs\\Nacht 1.log"),
      report_at((dir / "gone.log").string()),
      report_at((dir / "logs").string()),
      report_at("", "x.log"),
  };
  // Being a duplicate must not cost a report its link, since the copy is a file of its own.
  reports[0].is_duplicate = true;
  // A link left from earlier must be cleared when its file is gone, not merely left alone.
  reports[1].log_file = LogFileLink{.href = "file:///stale", .name = {}, .relpath = {}};
  link_log_files(reports);

  ASSERT_TRUE(reports[0].log_file);
  EXPECT_EQ(reports[0].log_file->href, file_uri(log.generic_string()).value_or("none"));
  EXPECT_NE(reports[0].log_file->href.find("Nacht%201.log"), std::string::npos);
  EXPECT_EQ(reports[0].log_file->name, "Nacht 1.log");
  EXPECT_EQ(reports[0].log_file->relpath, "logs\\Nacht 1.log");
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_FALSE(reports[i].log_file) << i;
}

// The folder that older versions copied logs into goes; what may hold files
// they did not write stays, with the reason.
TEST(RemoveCopiedLogsFolder, RemovesOnlyAFolderThatCanHoldNothingButOldCopies) {
  namespace fs = std::filesystem;
  // One layout on disk and the answer expected for it. An empty reason means the folder is
  // removed; any other text means it stays and tells why.
  struct Case {
    std::string_view label;
    std::string_view search;     // search folder, relative to the temporary folder
    std::string_view log;        // a log of the run, relative to it; empty: none
    bool file_at_name = false;   // a file stands where the folder would be
    bool link_at_name = false;   // a link to another folder stands there
    std::string_view reason;
  };
  const Case cases[] = {
      {"old copies beside a separate search folder", "logs", "logs/a.log", false, false, ""},
      {"output folder is the search folder", "out", "out/source-logs/a.log", false, false,
       "it overlaps the search folder"},
      {"search folder inside it", "out/source-logs", "out/source-logs/a.log", false, false,
       "it overlaps the search folder"},
      {"a log of the run lies in it through a link", "logs", "linked/a.log", false, false,
       "it holds logs of this run"},
      {"a file of that name", "logs", "logs/a.log", true, false,
       "it is not a folder this program made"},
      {"a link of that name", "logs", "logs/a.log", false, true,
       "it is not a folder this program made"},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir dir;
    const fs::path out = dir / "out";
    const fs::path folder = out / "source-logs";
    const fs::path elsewhere = dir / "elsewhere";
    // This file lies outside the output folder and must survive each case, above all the one where
    // the folder's name is a link leading here.
    write_file(elsewhere / "keep.log", "someone's log");
    if (c.file_at_name) {
      write_file(folder, "a file");
    } else if (c.link_at_name) {
      fs::create_directories(out);
      fs::create_directory_symlink(elsewhere, folder);
    } else {
      write_file(folder / "a.log", "a log");
    }
    // The label steers the setup: a label with "link" in it, without link_at_name, gets "linked"
    // as a second way into the folder. Rewording a label can therefore change what its case tests.
    if (c.label.find("link") != std::string_view::npos && !c.link_at_name) {
      fs::create_directory_symlink(folder, dir / "linked");
    }
    // The search folder must exist before fs::canonical is called on it below, because canonical
    // throws for a missing path.
    fs::create_directories(dir / c.search);
    std::vector<Report> reports;
    if (!c.log.empty()) reports.push_back(report_at((dir / c.log).string()));

    const std::string reason =
        remove_copied_logs_folder(out, fs::canonical(dir / c.search), reports);
    EXPECT_EQ(reason, c.reason) << c.label;
    std::error_code error;
    // symlink_status looks at the name itself and does not follow a link, so a link that was kept
    // counts as present.
    EXPECT_EQ(fs::exists(fs::symlink_status(folder, error)), !c.reason.empty()) << c.label;
    EXPECT_EQ(testing::read_file(elsewhere / "keep.log"), "someone's log") << c.label;
  }
}

}  // namespace
}  // namespace kessalo
