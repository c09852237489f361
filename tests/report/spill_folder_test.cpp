// Names of the spill folder's files, and clearing the folder.
#include "report/spill_folder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/paths.h"
#include "base/record_file.h"
#include "base/text.h"
#include "platform/platform.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::write_file;

TEST(RowSpillFile, NamedBySha1OfTheCaseFoldedPath) {
  const std::filesystem::path log = platform::path_from_text("/kessalo-none/NINA/Straße.LOG");
  const std::filesystem::path expected =
      std::filesystem::path("/out") / "_entry-cache" /
      (platform::digest_hex(platform::DigestKind::sha1,
                            case_fold(platform::path_text(resolved_path(log)))) +
       ".rows");
  EXPECT_EQ(row_spill_file("/out", log), expected);
  EXPECT_EQ(row_spill_file("/out", platform::path_from_text("/KESSALO-NONE/nina/STRASSE.log")),
            expected);
  EXPECT_FALSE(std::filesystem::exists("/out/_entry-cache"));
}

// Logs whose paths differ only in letter case are two logs on this file
// system and must not share a spill file.
TEST(RowSpillFiles, LogsSharingACaseFoldedPathGetFilesOfTheirOwn) {
  std::vector<std::filesystem::path> logs;
  for (std::string_view log : {"/kessalo-none/a.log", "/kessalo-none/Straße.log", "/kessalo-none/b.log",
                               "/kessalo-none/STRASSE.log", "/kessalo-none/strasse.LOG"}) {
    logs.push_back(platform::path_from_text(log));
  }
  const auto files = row_spill_files("/out", logs);
  ASSERT_EQ(files.size(), logs.size());
  const std::string digest = row_spill_file("/out", logs[1]).stem().string();
  EXPECT_EQ(files[0], row_spill_file("/out", logs[0]));
  EXPECT_EQ(files[1], row_spill_file("/out", logs[1]));
  EXPECT_EQ(files[2], row_spill_file("/out", logs[2]));
  EXPECT_EQ(files[3].filename(), digest + "-3.rows");
  EXPECT_EQ(files[4].filename(), digest + "-4.rows");
  EXPECT_EQ(files[4].parent_path(), files[1].parent_path());
}

// Clearing the folder removes a file only when a run listed it as written
// and it bears a name runs give their files; anything else keeps the folder
// and that file.
TEST(RemoveSpillFolder, RemovesOnlyListedFilesRunsWrite) {
  const std::filesystem::path spill = std::filesystem::path("out") / SPILL_FOLDER;
  const struct {
    std::string_view label;
    std::filesystem::path file;  // relative to the temporary folder
    bool listed;
    bool removed;
  } cases[] = {
      {"rows of a log", row_spill_file("out", "/logs/a.log"), true, true},
      {"exposures of a log", log_exposure_file("out", 7), true, true},
      {"exposures taken over", exposure_spill_file(spill, STORED_EXPOSURE_FILES, 0), true, true},
      {"a run of the exposures page", exposure_spill_file(spill, EXPOSURE_RUN_FILES, 3), true,
       true},
      {"merged runs", spill / "exposure-run-64-1.bin", true, true},
      {"rows of a log sharing a name", spill / (std::string(40, 'c') + "-12.rows"), true, true},
      {"a run's name, not listed", row_spill_file("out", "/logs/b.log"), false, false},
      {"an earlier version's rows", spill / (std::string(40, 'b') + ".json"), false, false},
      {"listed, too few digits", spill / (std::string(39, 'c') + ".rows"), true, false},
      {"listed, another kind", spill / "notes-1.bin", true, false},
      {"listed, no number", spill / "exposure-run-.bin", true, false},
      {"listed, a word for a number", spill / "stored-exposures-x.bin", true, false},
      {"listed, a log", spill / "20240101-200000.log", true, false},
  };
  for (const auto& c : cases) {
    testing::ScopedTempDir dir;
    write_file(dir.path() / c.file, "x");
    if (c.listed) {
      write_file(dir.path() / spill / RECORD_FILE_LIST,
                 platform::path_text(c.file.filename()) + "\n");
    }
    EXPECT_EQ(remove_spill_folder(dir / "out"), c.removed) << c.label;
    EXPECT_EQ(std::filesystem::exists(dir / "out" / SPILL_FOLDER), !c.removed) << c.label;
    EXPECT_EQ(std::filesystem::exists(dir.path() / c.file), !c.removed) << c.label;
  }
}

// A list names files, not paths: a line that leads out of the folder
// removes nothing there.
TEST(RemoveSpillFolder, AListedPathLeadsNowhere) {
  testing::ScopedTempDir dir;
  const std::filesystem::path spill = dir / "out" / SPILL_FOLDER;
  const std::string rows = std::string(40, 'a') + ".rows";
  write_file(dir / "out" / rows, "the user's");
  write_file(spill / rows, "x");
  write_file(spill / RECORD_FILE_LIST,
             fmt::format("../{0}\n{1}/../../{0}\n..\n.\n\n{0}", rows, SPILL_FOLDER));
  EXPECT_EQ(listed_record_files(spill), (std::vector<std::filesystem::path>{rows}));
  EXPECT_TRUE(remove_spill_folder(dir / "out"));
  EXPECT_FALSE(std::filesystem::exists(spill));
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / rows));
}

// What a run writes into the folder is listed before it is written, so a
// run cut short leaves a list that the next run clears by.
TEST(RemoveSpillFolder, ClearsWhatAnEarlierRunListedAndLeft) {
  testing::ScopedTempDir dir;
  prepare_spill_folder(dir / "out");
  {
    RecordFileWriter rows(row_spill_file(dir / "out", "/logs/a.log"));
    rows.add_text("never closed");
    rows.end_record();
    RecordFileWriter exposures(log_exposure_file(dir / "out", 0));
    exposures.close();
  }
  EXPECT_TRUE(remove_spill_folder(dir / "out"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / SPILL_FOLDER));
}

}  // namespace
}  // namespace kessalo
