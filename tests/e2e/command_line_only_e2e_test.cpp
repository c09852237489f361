// A build without the window (the sanitizers' one): what it says when asked
// for the window, and the status it ends with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

using ::testing::HasSubstr;
using testing::run_kessalo;

TEST(CommandLineOnly, WindowRequestPointsToTheCommandLineAndEndsWithStatus1) {
  const auto result = run_kessalo({});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("this build has no window"));
  EXPECT_THAT(result.err, HasSubstr("kessalo --cli"));
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace kessalo
