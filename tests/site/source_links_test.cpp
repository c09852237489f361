// Links from the site to the log files where they lie.
#include <gtest/gtest.h>

#include "site/source_links.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::write_file;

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
  for (std::string_view relative : {"a.log", "C:a.log", ""}) {
    EXPECT_EQ(file_uri(relative), std::nullopt) << relative;
  }
}

TEST(CopySourceLogs, LinksExistingLogsAndRemovesOldCopies) {
  testing::ScopedTempDir dir;
  const auto log = dir / "logs" / "Nacht 1.log";
  write_file(log, "x");
  write_file(dir / "out" / "source-logs" / "old.log", "copied by an old version");
  std::vector<Json> reports = {
      {{"path", log.string()}, {"relpath", "logs\\Nacht 1.log"}, {"is_duplicate", true}},
      {{"path", (dir / "gone.log").string()}, {"source_log_href", "file:///stale"}},
      {{"path", (dir / "logs").string()}},
      {{"relpath", "x.log"}},
  };
  copy_source_logs(reports, dir / "out");

  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "source-logs"));
  EXPECT_EQ(reports[0]["source_log_href"], *file_uri(log.string()));
  EXPECT_NE(reports[0]["source_log_href"].get<std::string>().find("Nacht%201.log"),
            std::string::npos);
  EXPECT_EQ(reports[0]["source_log_name"], "Nacht 1.log");
  EXPECT_EQ(reports[0]["source_log_relpath"], "logs\\Nacht 1.log");
  for (size_t i = 1; i < reports.size(); ++i) {
    for (const char* key : {"source_log_href", "source_log_name", "source_log_relpath"}) {
      EXPECT_FALSE(reports[i].contains(key)) << i << " " << key;
    }
  }
}

}  // namespace
}  // namespace kessalo
