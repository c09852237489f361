#include "run/discovery.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

constexpr std::string_view kMain = "20240115-210344-3.0.0.1234.5678-202401.log";

std::vector<std::string> relative(const std::vector<std::filesystem::path>& logs,
                                  const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& log : logs) out.push_back(log.lexically_relative(root).generic_string());
  return out;
}

class DiscoverLogs : public ::testing::Test {
 protected:
  void add(std::string_view relative_path) { testing::write_file(dir / relative_path, "x\n"); }
  std::vector<std::string> found(bool subfolders = true) {
    return relative(discover_logs(dir.path(), subfolders), dir.path());
  }
  testing::ScopedTempDir dir;
};

TEST_F(DiscoverLogs, DirectFoldersNeedNoNameTestButDeeperFoldersDo) {
  add("OldKessalo/notes.log");
  add("OldKessalo/deeper/notes.log");
  add("Template_NINA/x.LOG");
  add("Archive/2024/notes.log");
  add("Archive/2024/" + std::string(kMain));
  add("Archive/nina/notes.log");
  add("Archive/N.I.N.A/notes.log");
  add("Archive/TS-1.log");
  add("Archive/ts-1.log");
  add("Archive/12345678.txt");
  EXPECT_EQ(found(), (std::vector<std::string>{
                         "Archive/2024/" + std::string(kMain), "Archive/nina/notes.log",
                         "Archive/TS-1.log", "OldKessalo/notes.log", "Template_NINA/x.LOG"}));
}

TEST_F(DiscoverLogs, SkipsCacheAndRepositoryFoldersInAnyCase) {
  add("NINA/Logs/" + std::string(kMain));
  add("nina/.git/" + std::string(kMain));
  add("nina/LevelDB/" + std::string(kMain));
  add("nina/EBWebView/deep/" + std::string(kMain));
  EXPECT_EQ(found(), (std::vector<std::string>{"NINA/Logs/" + std::string(kMain)}));
}

TEST_F(DiscoverLogs, WithoutSubfoldersOnlyTheSearchFolderItself) {
  add(kMain);
  add("notes.log");
  add("NINA/Logs/" + std::string(kMain));
  EXPECT_EQ(found(false), (std::vector<std::string>{std::string(kMain)}));
}

TEST_F(DiscoverLogs, ResolvesLinksDropsRepeatsAndSortsWithoutCase) {
  add("NINA/Logs/b.log");
  add("NINA/Logs/A.log");
  add("nina/c.log");
  std::filesystem::create_directory_symlink(dir / "NINA", dir / "linked");
  std::filesystem::create_symlink(dir / "NINA/Logs/b.log", dir / "nina/b-link.log");
  EXPECT_EQ(found(), (std::vector<std::string>{"nina/c.log", "NINA/Logs/A.log",
                                               "NINA/Logs/b.log"}));
}

TEST_F(DiscoverLogs, MissingSearchFolderHasNoLogs) {
  for (bool subfolders : {true, false}) {
    const DiscoveredLogs result = find_logs(dir / "missing", subfolders);
    EXPECT_TRUE(result.logs.empty()) << subfolders;
    EXPECT_EQ(result.skipped_folders, 0) << subfolders;
  }
}

// A folder that cannot be read is counted and passed over, and the walk goes
// on with every folder after it, whatever order the system lists them in.
TEST_F(DiscoverLogs, FolderThatCannotBeReadIsCountedAndTheWalkGoesOn) {
  constexpr int kFolders = 20;
  for (int i = 0; i < kFolders; ++i) add(fmt::format("night{:02}/nina/{}", i, kMain));
  std::filesystem::create_directories(dir / "deep");
  const testing::UnreadableFolder chain(dir / "deep");

  const DiscoveredLogs result = find_logs(dir.path(), true);
  EXPECT_EQ(result.logs.size(), size_t{kFolders});
  EXPECT_EQ(result.skipped_folders, 1);
  EXPECT_TRUE(result.first_skipped.starts_with((dir / "deep/").string()))
      << result.first_skipped;
  EXPECT_TRUE(result.first_skipped.ends_with(": File name too long")) << result.first_skipped;
}

// The report's own folders below the search folder are never entered.
TEST_F(DiscoverLogs, ExcludedFoldersAreNotEntered) {
  add("report/_entry-cache/nina/" + std::string(kMain));
  add("report/nina/" + std::string(kMain));
  const std::filesystem::path excluded[] = {dir / "report/_entry-cache"};
  EXPECT_EQ(relative(find_logs(dir.path(), true, excluded).logs, dir.path()),
            (std::vector<std::string>{"report/nina/" + std::string(kMain)}));
}

}  // namespace
}  // namespace kessalo
