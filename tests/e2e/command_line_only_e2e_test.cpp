// The build without the window and without libvips (the Windows one):
// what it says when asked for either, and the statuses it ends with.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

using ::testing::HasSubstr;
using testing::run_kessalo;
using testing::ScopedTempDir;
using testing::write_file;

TEST(CommandLineOnly, WindowRequestPointsToTheCommandLineAndEndsWithStatus1) {
  const auto result = run_kessalo({});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("this build has no window"));
  EXPECT_THAT(result.err, HasSubstr("kessalo --cli"));
  EXPECT_EQ(result.out, "");
}

TEST(CommandLineOnly, PreviewRequestFailsWithTheReasonAndStatus3) {
  ScopedTempDir dir;
  write_file(dir / "image.fits", std::string(2880, ' '));
  const auto result = run_kessalo(
      {"--preview-image", (dir / "image.fits").string(), "--preview-out", (dir / "p").string()});
  EXPECT_EQ(result.status, 3);
  EXPECT_THAT(result.out, HasSubstr("Preview failed: Image library unavailable"));
  EXPECT_THAT(result.out, HasSubstr("without libvips"));
}

}  // namespace
}  // namespace kessalo
