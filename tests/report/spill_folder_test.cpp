// Names of the spill folder's files, and clearing the folder.
#include "report/spill_folder.h"

#include <gtest/gtest.h>

#include "base/paths.h"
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

// Each name a run gives a file in the spill folder goes when the folder is
// cleared; any other name keeps the folder and that file.
TEST(RemoveSpillFolder, RemovesTheFilesRunsWroteAndKeepsOthers) {
  const std::filesystem::path spill = std::filesystem::path("out") / SPILL_FOLDER;
  const struct {
    std::string_view label;
    std::filesystem::path file;  // relative to the temporary folder
    bool ours;
  } cases[] = {
      {"rows of a log", row_spill_file("out", "/logs/a.log"), true},
      {"exposures of a log", log_exposure_file("out", 7), true},
      {"exposures taken over", exposure_spill_file(spill, STORED_EXPOSURE_FILES, 0), true},
      {"a run of the exposures page", exposure_spill_file(spill, EXPOSURE_RUN_FILES, 3), true},
      {"merged runs", spill / "exposure-run-64-1.bin", true},
      {"exposures of a log, earlier versions", spill / "exposures-2.json", true},
      {"rows of a log, earlier versions", spill / (std::string(40, 'b') + "-3.json"), true},
      {"rows of a log sharing a name", spill / (std::string(40, 'c') + "-12.rows"), true},
      {"too few digits", spill / (std::string(39, 'c') + ".rows"), false},
      {"a temporary file", spill / (std::string(40, 'a') + ".json.0123456789abcdef.tmp"), true},
      {"another kind", spill / "notes-1.bin", false},
      {"no number", spill / "exposure-run-.bin", false},
      {"a word for a number", spill / "stored-exposures-x.bin", false},
      {"a log", spill / "20240101-200000.log", false},
  };
  for (const auto& c : cases) {
    testing::ScopedTempDir dir;
    write_file(dir.path() / c.file, "x");
    EXPECT_EQ(remove_spill_folder(dir / "out"), c.ours) << c.label;
    EXPECT_EQ(std::filesystem::exists(dir / "out" / SPILL_FOLDER), !c.ours) << c.label;
    EXPECT_EQ(std::filesystem::exists(dir.path() / c.file), !c.ours) << c.label;
  }
}

}  // namespace
}  // namespace kessalo
