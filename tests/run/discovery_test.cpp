/*
 * Checks which files find_logs returns from a small tree built in a temporary folder. Each test
 * adds files through the fixture, runs the search and compares the whole list relative to that
 * folder, so an extra log, a lost one or a changed order fails alike. Links, excluded folders and
 * a missing search folder are covered as well.
 */
#include "run/discovery.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "run/discovery_fixture.h"
#include "test_support.h"

namespace kessalo {
namespace {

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

// Each file has the name kMain, which would be accepted by itself, so it is the folder's name that
// keeps three of them out.
TEST_F(DiscoverLogs, SkipsCacheAndRepositoryFoldersInAnyCase) {
  add("NINA/Logs/" + std::string(kMain));
  add("nina/.git/" + std::string(kMain));
  add("nina/LevelDB/" + std::string(kMain));
  add("nina/EBWebView/deep/" + std::string(kMain));
  EXPECT_EQ(found(), (std::vector<std::string>{"NINA/Logs/" + std::string(kMain)}));
}

// The search folder gets the name test too: notes.log lies directly in it and is still left out.
TEST_F(DiscoverLogs, WithoutSubfoldersOnlyTheSearchFolderItself) {
  add(kMain);
  add("notes.log");
  add("NINA/Logs/" + std::string(kMain));
  EXPECT_EQ(found(false), (std::vector<std::string>{std::string(kMain)}));
}

// Byte order would put NINA before nina. Without case, nina/c.log comes first because c sorts
// before the l of Logs.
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

// The report's own folders below the search folder are never entered.
TEST_F(DiscoverLogs, ExcludedFoldersAreNotEntered) {
  add("report/_entry-cache/nina/" + std::string(kMain));
  add("report/nina/" + std::string(kMain));
  // As the run passes it: resolved, with the system's separators.
  const std::filesystem::path excluded[] = {dir / "report" / "_entry-cache"};
  EXPECT_EQ(relative(find_logs(dir.path(), true, excluded).logs, dir.path()),
            (std::vector<std::string>{"report/nina/" + std::string(kMain)}));
}

}  // namespace
}  // namespace kessalo
