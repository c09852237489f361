// Runs the built executable with preview requests and checks what a user
// sees: the printed preview path or failure, the exit status and the files.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/fits_cache.h"
#include "analysis/xisf_test_file.h"
#include "platform/platform.h"
#include "preview/fits_test_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::fits_image;
using testing::run_kessalo;
using testing::ScopedTempDir;
using testing::write_file;

// The fixture gives each test its own temporary folder holding one FITS image. Tests pass that
// image to the built program and compare its output with paths worked out here.
class PreviewCommand : public ::testing::Test {
 protected:
  PreviewCommand() {
    // The pixel value is the column: index 799 gives 799, and index 800 starts the next row at 0
    // again.
    write_file(image, fits_image(16, 800, 600, [](int64_t i) { return double(i % 800); }));
  }
  // The expected name comes from the same text that the tests pass as --preview-image, so both
  // sides have to spell the path alike.
  fs::path expected_in(const fs::path& folder) const {
    return folder / preview_cache_filename(image.string());
  }
  // Has to stay above image: members are initialised in the order of their declaration, and image
  // is built from dir.
  ScopedTempDir dir;
  fs::path image = dir / "Light_M42_300s.fits";
};

TEST_F(PreviewCommand, PrintsThePreviewPathOnEveryRequest) {
  const fs::path previews = dir / "previews";
  // The second request meets the preview left by the first and has to answer with the same path
  // and status.
  for (int request = 1; request <= 2; ++request) {
    auto result =
        run_kessalo({"--preview-image", image.string(), "--preview-out", previews.string()});
    EXPECT_EQ(result.status, 0) << "request " << request << ": " << result.err;
    // Comparing with a one-element list also rules out further lines on standard output.
    EXPECT_EQ(result.out_lines(), std::vector<std::string>{expected_in(previews).string()})
        << "request " << request;
  }
  EXPECT_TRUE(fs::is_regular_file(expected_in(previews)));
}

TEST_F(PreviewCommand, XisfImagesArePreviewedToo) {
  const fs::path xisf = dir / "Light_M42_300s.xisf";
  // The geometry asks for 800 * 600 = 480000 samples in one channel, so the block has to hold just
  // as many.
  write_file(xisf, testing::xisf_bytes({.geometry = "800:600:1",
                                        .block = testing::xisf_samples(
                                            "UInt16", 800 * 600,
                                            [](int64_t i) { return double(i % 800); })}));
  auto result =
      run_kessalo({"--preview-image", xisf.string(), "--preview-out", (dir / "p").string()});
  // expected_in() is tied to the FITS image of the fixture, so the name for the XISF path is
  // worked out here.
  const fs::path expected = dir / "p" / preview_cache_filename(xisf.string());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out_lines(), std::vector<std::string>{expected.string()});
  EXPECT_TRUE(fs::is_regular_file(expected));
}

// With --cli as well, only the preview is made: no report, no progress.
TEST_F(PreviewCommand, PreviewFolderDefaultsToPreviewsInsideTheOutputFolder) {
  const fs::path out = dir / "report";
  auto result = run_kessalo({"--cli", "--root", dir.path().string(), "--out", out.string(),
                             "--preview-image", image.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // A single line also shows that none of the usual progress was printed.
  EXPECT_EQ(result.out_lines(), std::vector<std::string>{expected_in(out / "previews").string()});
  EXPECT_TRUE(fs::is_regular_file(expected_in(out / "previews")));
  EXPECT_FALSE(fs::exists(out / "index.html"));
}

TEST_F(PreviewCommand, FailureIsPrintedAndEndsWithStatus3) {
  std::string truncated = fits_image(8, 100, 100, [](int64_t) { return 1.0; });
  // Only the end of the file is lost: the header still announces 100 by 100 pixels.
  truncated.resize(truncated.size() - 100);
  write_file(dir / "cut.fits", truncated);
  // A regular file where the last case needs a parent folder, so that creating "p" below it fails.
  write_file(dir / "file", "not a folder");
  write_file(dir / "header.xisf", testing::xisf_bytes({.location = "url(data.xisb):0"}));
  // The system words the reason for a missing file itself: the line is
  // what opening the file says here.
  std::string missing_file;
  try {
    // Path and action text have to match those the program uses, because the whole printed line is
    // compared. Without an exception missing_file stays empty and the "vanished image" case fails.
    platform::open_regular_file(dir / "gone.fits", "open FITS file");
  } catch (const std::system_error& error) {
    missing_file = error.what();
  }
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"truncated image",
       {"--preview-image", (dir / "cut.fits").string(), "--preview-out", (dir / "p").string()},
       "Preview failed: Incomplete FITS image data"},
      {"vanished image",
       {"--preview-image", (dir / "gone.fits").string(), "--preview-out", (dir / "p").string()},
       "Preview failed: " + missing_file},
      {"distributed XISF",
       {"--preview-image", (dir / "header.xisf").string(), "--preview-out", (dir / "p").string()},
       "Preview failed: Unsupported XISF image " + (dir / "header.xisf").string() +
           ": distributed XISF, the data lies in another file (location 'url(data.xisb):0')"},
      {"preview folder below a file",
       {"--preview-image", image.string(), "--preview-out", (dir / "file" / "p").string()},
       "Preview failed: create preview folder " + (dir / "file" / "p").string() +
           ": Not a directory"},
  };
  for (const Case& c : cases) {
    auto result = run_kessalo(c.args);
    // Status 3 sets a failed preview apart from 1 for a failed report run and 2 for wrong options
    // or no logs.
    EXPECT_EQ(result.status, 3) << c.label;
    EXPECT_EQ(result.out_lines(), std::vector<std::string>{c.line}) << c.label;
  }
}

}  // namespace
}  // namespace kessalo
