// The list of record files kept beside them.
#include "base/record_file.h"

#include <functional>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

TEST(RecordFileList, NamesEachFileOnceInTheOrderOfItsNames) {
  testing::ScopedTempDir dir;
  for (const char* name : {"b.bin", "a.bin", "b.bin"}) RecordFileWriter(dir / name).close();
  EXPECT_EQ(read_file(dir / RECORD_FILE_LIST), "b.bin\na.bin\nb.bin\n");
  EXPECT_EQ(listed_record_files(dir.path()),
            (std::vector<std::filesystem::path>{"a.bin", "b.bin"}));
}

// The list is the program's own file: a link or a further name under its
// name may stand for a log, which must not grow by a line.
TEST(RecordFileList, NeverWrittenThroughALinkOrAFileWithFurtherNames) {
  testing::ScopedTempDir dir;
  const auto outside = dir / "night.log";
  const struct {
    std::string_view label;
    std::function<void(const std::filesystem::path&)> plant;
  } cases[] = {
      {"a link", [&](const auto& list) { std::filesystem::create_symlink(outside, list); }},
      {"a further name",
       [&](const auto& list) { std::filesystem::create_hard_link(outside, list); }},
  };
  for (const auto& c : cases) {
    write_file(outside, "a log");
    const auto folder = dir / std::string(c.label);
    std::filesystem::create_directories(folder);
    c.plant(folder / RECORD_FILE_LIST);
    EXPECT_THROW(RecordFileWriter(folder / "a.bin"), std::filesystem::filesystem_error)
        << c.label;
    EXPECT_EQ(read_file(outside), "a log") << c.label;
    EXPECT_FALSE(std::filesystem::exists(folder / "a.bin")) << c.label;
  }
}

}  // namespace
}  // namespace kessalo
