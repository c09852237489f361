// The main of every GoogleTest executable. It points the per-user folders
// into the build tree before any test runs, so that no test ever touches the
// real user's database or settings, and tells the tests where the built
// executable and the source tree are.
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Tests of the fallbacks unset the variables below; the home folder then
  // leads into the build tree as well.
  setenv("HOME", KESSALO_TEST_HOME, 1);
  setenv("LOCALAPPDATA", KESSALO_TEST_HOME "/Local", 1);
  setenv("APPDATA", KESSALO_TEST_HOME "/Roaming", 1);
  setenv("KESSALO_EXECUTABLE", KESSALO_TEST_EXECUTABLE, 1);
  setenv("KESSALO_SOURCE_DIR", KESSALO_TEST_SOURCE_DIR, 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
