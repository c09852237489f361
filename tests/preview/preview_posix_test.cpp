// Preview requests for names that stand for a FIFO or a device, made through
// POSIX calls; Windows does not build this file.
#include <sys/stat.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "preview/preview.h"
#include "preview/preview_test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::PreviewRow;
using testing::PreviewTest;
using testing::preview_row;

// A FIFO or a device behind an image's name (a link named like an image)
// would block the request or feed it bytes forever; it is refused at once.
TEST_F(PreviewTest, FifosAndDevicesAreRefusedWithoutReading) {
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.fits").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.xisf").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.png");
  fs::create_symlink("/dev/zero", dir / "zero.fits");
  fs::create_symlink("/dev/zero", dir / "zero.xisf");
  for (const char* name :
       {"fifo.png", "fifo.fits", "fifo.xisf", "zero.png", "zero.fits", "zero.xisf"}) {
    try {
      generate_preview_for_image(dir / name, dir / "previews");
      ADD_FAILURE() << name << ": no failure";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr(": not a regular file")) << name;
    }
    EXPECT_EQ(preview_row(fs::canonical(dir / name)), (PreviewRow{"error: io", ""})) << name;
  }
}

}  // namespace
}  // namespace kessalo
