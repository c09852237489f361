// Moving a log's exposures into a file of their own and reading them back.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/exposure_spill.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// Every exposure of `list` as for_each_exposure hands them over.
std::vector<ExposureRecord> exposures_of(const ExposureList& list) {
  std::vector<ExposureRecord> items;
  // The item is copied because the callback gets a reference, which need not outlive the call.
  for_each_exposure(list, [&items](const ExposureRecord& item) { items.push_back(item); });
  return items;
}

ExposureList in_file(const std::filesystem::path& file) {
  // With nothing held and a file named, reading this list has to go through the file.
  return ExposureList{.held = {}, .file = file.string()};
}

TEST(SpillExposureRecords, WritesAScansRecordsAndEmptiesTheList) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> records(3000);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].path = "C:\\img\\" + std::to_string(i) + ".fits";
    // 3000 records of 400 characters make 1,200,000 bytes of content alone.
    records[i].content = std::string(400, 'x');  // more than a written piece in all
    records[i].line_number = static_cast<int64_t>(i) + 1;
  }
  // Copied before the call, because spilling empties the vector it is given.
  const std::vector<ExposureRecord> expected = records;

  EXPECT_TRUE(spill_exposure_records(records, dir / "exposures-1.bin"));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(exposures_of(in_file(dir / "exposures-1.bin")), expected);
  // The first call left the vector empty, so this one returns false and must not create a file
  // either.
  EXPECT_FALSE(spill_exposure_records(records, dir / "exposures-2.bin")) << "nothing to write";
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-2.bin"));
}

TEST(SpillExposureList, MovesHeldExposuresIntoTheFileItThenNames) {
  testing::ScopedTempDir dir;
  ExposureList list{.held = std::vector<ExposureRecord>(2), .file = {}};
  list.held[0].path = "x.fits";
  const std::vector<ExposureRecord> held = list.held;
  // Read once from memory before spilling; the same comparison after it shows that a reader cannot
  // tell which of the two places the exposures come from.
  EXPECT_EQ(exposures_of(list), held) << "held exposures are read as they are";
  spill_exposure_list(list, dir / "exposures-0.bin");
  EXPECT_TRUE(list.held.empty());
  EXPECT_EQ(list.file, (dir / "exposures-0.bin").string());
  EXPECT_EQ(exposures_of(list), held);

  ExposureList empty;
  spill_exposure_list(empty, dir / "exposures-1.bin");
  // The file name stays empty when there was nothing to move, so the list never names a file that
  // was not written, and reading it gives no exposures instead of an error.
  EXPECT_EQ(empty.file, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-1.bin"));
  EXPECT_TRUE(exposures_of(empty).empty());
}

// Texts of every byte and length, line breaks and tabs come back as written.
TEST(ForEachExposure, ReadsAFileBackUnchangedAndLeavesItInPlace) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> records(2);
  records[0] = {.line_number = 12,
                .timestamp = "2024-01-15T21:03:44.1230",
                .path = "C:\\Bilder\\M 31 \"Grüße\".fits",
                .exposure = "300",
                .message_count = 2,
                .metadata_source = "log+fits"};
  // The length is given because a string built from the literal alone would end at the NUL, after
  // 22 bytes. The NUL and the byte FF make 24, with U+2028 counting as three. FF is not valid
  // UTF-8, so the text has to be stored as raw bytes.
  records[1].content = std::string("Saved\ttab\u2028\nnext line\0\xff", 24);
  const std::vector<ExposureRecord> expected = records;
  const auto file = dir / "exposures-0.bin";
  ASSERT_TRUE(spill_exposure_records(records, file));
  EXPECT_EQ(exposures_of(in_file(file)), expected);
  EXPECT_EQ(exposures_of(in_file(file)), expected) << "reading leaves the file in place";
}

// What stands under an exposure file's name goes first: a link planted
// there would have the exposures written wherever it points.
TEST(SpillExposureRecords, WritesANewFileInsteadOfThroughWhatStandsThere) {
  testing::ScopedTempDir dir;
  const auto outside = dir / "outside.txt";
  write_file(outside, "not an exposure file");
  const struct {
    std::string_view label;
    std::function<void(const std::filesystem::path&)> plant;
  } cases[] = {
      {"a link", [&](const auto& file) { std::filesystem::create_symlink(outside, file); }},
      {"a file of an earlier run", [](const auto& file) { write_file(file, "old"); }},
  };
  for (const auto& c : cases) {
    const auto file = dir / "exposures-0.bin";
    // Clears what the previous case left, since create_symlink fails on an existing name. Removing
    // a link leaves its target alone, and a missing file is no error, so the first round passes
    // too.
    std::filesystem::remove(file);
    c.plant(file);
    std::vector<ExposureRecord> records(1);
    records[0].path = "C:\\img\\a.fits";
    ASSERT_TRUE(spill_exposure_records(records, file)) << c.label;
    // Had the records been written through the link, this text would be gone. The next check makes
    // sure that a regular file has taken the link's place.
    EXPECT_EQ(read_file(outside), "not an exposure file") << c.label;
    EXPECT_FALSE(std::filesystem::is_symlink(file)) << c.label;
    const std::vector<ExposureRecord> read = exposures_of(in_file(file));
    ASSERT_EQ(read.size(), 1u) << c.label;
    EXPECT_EQ(read[0].path, "C:\\img\\a.fits") << c.label;
  }
}

TEST(ForEachExposure, EveryCutOffFileIsAnErrorNamingIt) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> records(2);
  records[0].path = "a.fits";
  records[0].gain = "1";
  records[1].path = "b.fits";
  ASSERT_TRUE(spill_exposure_records(records, dir / "whole.bin"));
  const std::string whole = read_file(dir / "whole.bin");
  const auto file = dir / "cut.bin";
  const ExposureList cut = in_file(file);
  // Tries each length from the empty file to one byte short of the whole. That includes the cut
  // right after the first record, so a file that ends with a complete record must still be
  // recognised as cut off.
  for (size_t length = 0; length < whole.size(); ++length) {
    write_file(file, whole.substr(0, length));
    try {
      // The result is dropped because the call has to throw. When it returns, the failure is
      // recorded with the length and the loop goes on to the next cut.
      exposures_of(cut);
      ADD_FAILURE() << "no error for a file cut to " << length << " bytes";
    } catch (const std::runtime_error& error) {
      // The message must contain the file's path, so that whoever sees the error knows which file
      // is damaged. An exception of a type not derived from runtime_error is not caught here and
      // fails the test.
      EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
  }
  // A file that does not exist is an error as well and is not read as an empty list.
  EXPECT_THROW(exposures_of(in_file(dir / "none.bin")), std::runtime_error);
}

}  // namespace
}  // namespace kessalo
