// The line reader's refusal of FIFOs and devices, which are made and found
// through POSIX calls.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "analysis/line_reader.h"
#include "test_support.h"

namespace kessalo {
namespace {

// A FIFO or a device behind a log's name would block the read or never end.
TEST(LineReader, RefusesWhatIsNotARegularFile) {
  testing::ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.log").c_str(), 0600), 0);
  for (const std::filesystem::path& path : {dir / "fifo.log", std::filesystem::path("/dev/zero"),
                                            dir.path()}) {
    try {
      read_lines_from_file(path, [](std::string_view) {});
      ADD_FAILURE() << path << " was read";
    } catch (const std::system_error& error) {
      EXPECT_EQ(std::string(error.what()), "open log " + path.string() + ": not a regular file")
          << path;
    }
  }
}

}  // namespace
}  // namespace kessalo
