// The main of every GoogleTest executable. It points the per-user folders
// into the build tree before any test runs, so that no test ever touches the
// real user's database or settings, and tells the tests where the built
// executable and the source tree are.
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  using kessalo::testing::set_environment_variable;
  // Tests of the fallbacks unset the variables below; the home folder then
  // leads into the build tree as well.
  set_environment_variable(kessalo::testing::home_variable(), KESSALO_TEST_HOME);
  set_environment_variable("LOCALAPPDATA", KESSALO_TEST_HOME "/Local");
  set_environment_variable("APPDATA", KESSALO_TEST_HOME "/Roaming");
  set_environment_variable("KESSALO_EXECUTABLE", KESSALO_TEST_EXECUTABLE);
  set_environment_variable("KESSALO_SOURCE_DIR", KESSALO_TEST_SOURCE_DIR);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
