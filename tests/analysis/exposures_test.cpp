/*
 * Checks how exposures are drawn from log text, from single messages up to whole scans. The
 * extractor tests pass one message directly, while the ExposureCarryOver tests build lines with
 * rec and saved, send them through scan_lines and read successful_exposures from the report, since
 * settings, sizes and frame types travel between lines. The merge tests cover two records for one
 * image. The header tests create image files in a temporary folder and make it the current one
 * before scanning, so that the paths in the log lead to them.
 */
#include "analysis/exposures.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/exposure_patterns.h"
#include "analysis/log_scan.h"
#include "analysis/xisf_test_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::ScopedEnv;

// Supplies five settings but neither a frame type nor an image size. A test that needs all eight
// values has to add the other three through further lines.
constexpr std::string_view kStart =
    "Starting Exposure - Exposure Time: 300s; Filter: Ha; Gain: 100; Offset: 10; Binning: 2x2;";
// Has no record fields and no frame type word, so it serves as filler: repeating it moves two
// lines apart without changing any carried value.
constexpr char kTrace[] = "   at NINA.Sequencer.SequenceItem.Run()";

// Joins the record fields with '|' in the order time, level, source, member, line, message. The
// fixed 12 is the record's own line field and is unrelated to line_number in the report, which
// counts lines of the log text.
std::string rec(std::string_view message, std::string_view ts = "2024-01-15T21:00:00.0000",
                std::string_view source = "ImagingVM", std::string_view member = "Capture") {
  std::string line(ts);
  line.append("|INFO|").append(source).append("|").append(member).append("|12|").append(message);
  return line;
}

// The file name becomes part of the message and is itself searched for a frame type word. Names
// such as a.fits keep that search empty; Flat_001.fits does not.
std::string saved(std::string_view file, std::string_view ts = "2024-01-15T21:00:00.0000") {
  return rec(std::string("Saving image at C:\\Astro\\") + std::string(file), ts);
}

// Ends each line with CRLF, the last one too, and scans the result as one text. With
// capture_entries false, exposures whose paths differ only in case are merged, so the flag changes
// how many exposures come back.
LogReport scan_lines(const std::vector<std::string>& lines, bool capture_entries = true) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  LogReport report;
  scan_log_text(text, report, capture_entries);
  EXPECT_EQ(report.unreadable, "");
  return report;
}

// A count of 0 gives an empty list, which the distance tests use for neighbouring lines. The count
// must not be negative, because the cast would turn it into a huge size.
std::vector<std::string> repeated(const std::string& line, int count) {
  return std::vector<std::string>(static_cast<size_t>(count), line);
}

// Keeps the order of the parts, so the position of a line in the result, counted from 1, is the
// line_number its exposure gets.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(FrameTypeWord, MustNotTouchAnAsciiLetterOrDigit) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // An underscore, a dot or a blank may stand next to the word, a letter or digit may not. A
  // failed candidate does not end the search: in "darkness and light" the first word is refused
  // and LIGHT is still found.
  const Case cases[] = {
      {"Flat_001.fits", "FLAT"},   {"M31_Light_300s.fits", "LIGHT"}, {"bias.fits", "BIAS"},
      {"Frame type: dark", "DARK"}, {"DARKFLAT", ""},                  {"lights", ""},
      {"2DARK", ""},               {"Dark2", ""},                      {"FlatWizard", ""},
      {"darkness and light", "LIGHT"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_frame_type_from_text({c.text}), c.expected) << c.text;
  }
}

TEST(FrameTypeWord, TextsCountAsJoinedByBlanks) {
  // The earliest word wins across the texts, so FLAT in the third text comes before LIGHT in the
  // fourth.
  EXPECT_EQ(extract_frame_type_from_text({"no word", "", "x FLAT", "LIGHT"}), "FLAT");
  // The joining blank separates words, it never completes one.
  EXPECT_EQ(extract_frame_type_from_text({"LIG", "HT"}), "");
  // Without a blank between them the two texts would read "abcdark", where the letter before the
  // word rules it out.
  EXPECT_EQ(extract_frame_type_from_text({"abc", "dark"}), "DARK");
  EXPECT_EQ(extract_frame_type_from_text({}), "");
  // A record without message hands over a view without data.
  EXPECT_EQ(extract_frame_type_from_text({std::string_view(), "dark"}), "DARK");
}

// The frame type and "Processed Image" searches skip most lines before
// running their patterns; on texts built from near misses they must still
// find exactly what the patterns find.
TEST(ExposurePrefilters, AgreeWithThePatterns) {
  const Regex frame_type(FRAME_TYPE_RE, {.caseless = true});
  const Regex processed(PROCESSED_IMAGE_RE, {.caseless = true});
  // Holds whole words, words one letter short and the single letters "k" and "t" that can complete
  // them, so "dar" followed by "k" forms a match across two pieces. The two bytes \xC3\x84 are one
  // UTF-8 letter outside ASCII, which tests the word boundary against such neighbours.
  const std::string_view pieces[] = {
      "light", "LiGhT", "ligh", "bias", "BIA", "flat", "fLAT", "dark", "dar", "k", "t",
      "x",     "_",     " ",    "9",    ".",   "\xC3\x84", "processed image",
      "PROCESSED IMAGE", "processed imag", "rocessed Image", " 1000x2000", "Processed Image "};
  // The fixed seed gives the same 20000 texts in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    // Draws 0 to 11 pieces; 0 leaves an empty text, which both sides must handle too.
    for (size_t count = random() % 12; count > 0; --count) {
      text += pieces[random() % std::size(pieces)];
    }
    RegexMatch match;
    std::string word;
    if (frame_type.search(text, &match)) {
      // Group 1 is the bare word, raised to upper case because the extractor returns it that way.
      // The cast is needed since std::toupper is undefined for negative char values, which the
      // UTF-8 bytes can be. Without a match the word stays empty, which is also the extractor's
      // answer for no word.
      for (char c : match[1]) word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(extract_frame_type_from_text({text}), word) << text;
    // Only whether a size is found is compared here; the numbers themselves are checked in the
    // ProcessedImage test.
    EXPECT_EQ(extract_processed_image(text).has_value(), processed.search(text)) << text;
  }
}

TEST(StartingExposure, ReadsTheFiveSettingsOnlyInTheirOrder) {
  struct Case {
    std::string_view message;
    std::optional<ExposureValues> expected;
  };
  // Letter case, blanks around a value, a missing colon as in "Offset30" and a missing last
  // semicolon are tolerated. An empty filter still counts as read and gives "". Leaving out Offset
  // or swapping two settings gives no values at all instead of a partial set.
  const Case cases[] = {
      {kStart, ExposureValues{"300s", "Ha", "100", "10", "2x2", "", "", ""}},
      {"Starting Exposure - Exposure Time: 0.5s; Filter:  L ; Gain: 0; Offset30; Binning: 1x1",
       ExposureValues{"0.5s", "L", "0", "30", "1x1", "", "", ""}},
      {"starting exposure - exposure time: 60s; filter: ; gain: 139; offset: 21; binning: 1x1; "
       "FLAT",
       ExposureValues{"60s", "", "139", "21", "1x1", "", "", "FLAT"}},
      {"Starting Exposure - Exposure Time: 300s; Filter: Ha; Gain: 100; Binning: 2x2;",
       std::nullopt},
      {"Starting Exposure - Filter: Ha; Exposure Time: 300s; Gain: 100; Offset: 10; Binning: 2x2;",
       std::nullopt},
      {"Starting Exposure", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ExposureValues> got = extract_starting_exposure(c.message);
    // Has to be an ASSERT: the comparisons below dereference both optionals, and a mismatch must
    // end the test before that.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.message;
    if (!got) continue;
    EXPECT_EQ(got->exposure, c.expected->exposure) << c.message;
    EXPECT_EQ(got->filter, c.expected->filter) << c.message;
    EXPECT_EQ(got->gain, c.expected->gain) << c.message;
    EXPECT_EQ(got->offset, c.expected->offset) << c.message;
    EXPECT_EQ(got->bin, c.expected->bin) << c.message;
    EXPECT_EQ(got->width, "") << c.message;
    EXPECT_EQ(got->frame_type, c.expected->frame_type) << c.message;
  }
}

TEST(ProcessedImage, ReadsEitherSizeForm) {
  struct Case {
    std::string_view message;
    std::string_view width;  // empty: not a "Processed Image" size
    std::string_view height;
  };
  // Two numbers may be joined by x or *, or each be labelled Width and Height with either = or a
  // colon. A size as small as 12x12 is refused, and so is a size without the word "Processed"
  // before it.
  const Case cases[] = {
      {"Processed Image 6248x4176 in 0.3s", "6248", "4176"},
      {"processed image with 3008 * 3008 pixels", "3008", "3008"},
      {"Processed Image: Width=4144, Height: 2822", "4144", "2822"},
      {"Processed Image 12x12", "", ""},
      {"Image 6248x4176", "", ""},
  };
  for (const Case& c : cases) {
    std::optional<ImageSize> got = extract_processed_image(c.message);
    ASSERT_EQ(got.has_value(), !c.width.empty()) << c.message;
    if (!got) continue;
    EXPECT_EQ(got->width, c.width) << c.message;
    EXPECT_EQ(got->height, c.height) << c.message;
  }
}

TEST(SuccessfulExposure, NeedsASuccessPhraseAndADriveLetterPath) {
  struct Case {
    std::string_view message;
    std::string_view path;  // empty: no exposure
  };
  // The path runs to the last image extension it can reach, so ", copied to b.dng" becomes part of
  // the first name. A second drive letter path or a quote in between stops it, leaving only the
  // first file. Network shares, forward slashes and other extensions give no exposure.
  const Case cases[] = {
      {"Saving image at C:\\Astro\\M31\\LIGHT_001.fits", "C:\\Astro\\M31\\LIGHT_001.fits"},
      {"Finalize image and moving it to D:\\N\\2024-01-15\\M31_0001.fits",
       "D:\\N\\2024-01-15\\M31_0001.fits"},
      {"Image saved: e:\\raw\\IMG_0001.CR3", "e:\\raw\\IMG_0001.CR3"},
      {"Image saved: C:\\N\\m31.fits.fz", "C:\\N\\m31.fits.fz"},
      {"Saved image C:\\N\\a.tiff, copied to b.dng", "C:\\N\\a.tiff, copied to b.dng"},
      {"Saved image C:\\N\\a.tiff and C:\\N\\b.dng", "C:\\N\\a.tiff"},
      {"File saved \"C:\\N\\a.xisf\" then \"b.png\"", "C:\\N\\a.xisf"},
      {"Image saved to C:\\N\\notes.txt", ""},
      {"Image saved to \\\\nas\\share\\m31.fits", ""},
      {"Image saved to C:/Astro/m31.fits", ""},
      {"Loaded C:\\Astro\\m31.fits", ""},
      {"Imagesaved C:\\Astro\\m31.fits", ""},
  };
  // Gives all eight values, so there is no gap that would make the extractor consult the header of
  // the named file.
  const ExposureValues complete{"300s", "Ha", "100", "10", "1x1", "6248", "4176", "LIGHT"};
  for (const Case& c : cases) {
    RecordFields record{"2024-01-15T21:00:00.0000", "INFO", "ImagingVM", "Capture", "1",
                        c.message};
    std::optional<ExposureRecord> got = extract_successful_exposure(record, 7, &complete, "");
    ASSERT_EQ(got.has_value(), !c.path.empty()) << c.message;
    if (!got) continue;
    EXPECT_EQ(got->path, c.path) << c.message;
  }
}

TEST(SuccessfulExposure, KeepsTheFirst1200CharactersOfTheMessage) {
  std::string message = "Image saved C:\\N\\a.fits ";
  while (utf8_length(message) < 5000) message += "\xC3\xA4";  // "ä"
  // The limit counts characters, not bytes. The ASCII start has 24 characters, so 1176 two-byte
  // letters follow and the kept text is 24 + 2352 = 2376 bytes long, without a letter cut in half.
  RecordFields record{"2024-01-15T21:00:00.0000", "INFO", "", "", "1", message};
  std::optional<ExposureRecord> got = extract_successful_exposure(record, 1, nullptr, "");
  ASSERT_TRUE(got);
  EXPECT_EQ(utf8_length(got->content), 1200u);
  EXPECT_TRUE(message.starts_with(got->content));
}

TEST(ExposureCarryOver, StartingExposureValuesReachEveryLaterImage) {
  // Values are carried forward only: before.fits precedes the start record and stays empty.
  // Neither the trace line nor the unrelated "Dither finished" record clears what was carried.
  LogReport report = scan_lines(concat({
      {saved("before.fits"), rec(kStart), saved("a.fits"), std::string(kTrace), saved("b.fits"),
       rec("Dither finished"), saved("c.fits"),
       rec("Next item", "2024-01-15T21:00:00.0000", "Sequencer", "Run_FLAT")},
      repeated(std::string(kTrace), 7),
      {saved("d.fits")},
  }));
  ASSERT_EQ(report.successful_exposures.size(), 5u);
  EXPECT_EQ(report.successful_exposures[0].exposure, "");
  for (size_t i = 1; i < 5; ++i) {
    const ExposureRecord& e = report.successful_exposures[i];
    EXPECT_EQ(e.exposure, "300s") << e.path;
    EXPECT_EQ(e.filter_name, "Ha") << e.path;
    EXPECT_EQ(e.gain, "100") << e.path;
    EXPECT_EQ(e.offset, "10") << e.path;
    EXPECT_EQ(e.binning, "2x2") << e.path;
    EXPECT_EQ(e.metadata_source, "log") << e.path;
  }
  // Trace lines count as lines too: before.fits is on 1, the start on 2, a.fits on 3, the trace on
  // 4 and b.fits on 5.
  EXPECT_EQ(report.successful_exposures[2].line_number, 5);
  // A record's own frame type word (here in its member) becomes the frame
  // type of the carried values, however far the next image is.
  EXPECT_EQ(report.successful_exposures[2].frame_type, "");
  // d.fits lies eight lines below the Run_FLAT record, beyond the six lines a nearby word reaches,
  // so its type can only come from the carried values.
  EXPECT_EQ(report.successful_exposures[4].frame_type, "FLAT");
}

TEST(ExposureCarryOver, FrameTypeWordAfterTheImageReachesSixLines) {
  // Tries the nearest line, the last one within reach and the first one beyond it. With distance -
  // 1 filler lines in between, the word stands exactly that many lines below the image.
  for (int distance : {1, 6, 7}) {
    LogReport report = scan_lines(concat({
        {rec(kStart), saved("a.fits")},
        repeated(std::string(kTrace), distance - 1),
        {"Frame: DARK"},
    }));
    ASSERT_EQ(report.successful_exposures.size(), 1u);
    EXPECT_EQ(report.successful_exposures[0].frame_type, distance <= 6 ? "DARK" : "")
        << distance;
  }
}

TEST(ExposureCarryOver, FrameTypeWordBeforeTheImageReachesSixLines) {
  // "Frame: BIAS" is a bare line, not a record, so it does not enter the carried values. If it
  // did, the image seven lines below would still come out as BIAS.
  for (int distance : {1, 6, 7}) {
    LogReport report = scan_lines(concat({
        {rec(kStart), "Frame: BIAS"},
        repeated(std::string(kTrace), distance - 1),
        {saved("a.fits")},
    }));
    ASSERT_EQ(report.successful_exposures.size(), 1u);
    EXPECT_EQ(report.successful_exposures[0].frame_type, distance <= 6 ? "BIAS" : "")
        << distance;
  }
}

TEST(ExposureCarryOver, OnlyTheLastImageSinceTheLastStartTakesALaterWord) {
  // DARK follows both a.fits and b.fits within six lines, yet only the nearer image takes it. The
  // seven filler lines then put c.fits eight lines below that word, so it cannot pick it up from
  // above.
  LogReport report = scan_lines(concat({
      {rec(kStart), saved("a.fits"), saved("b.fits"), "DARK"},
      repeated(std::string(kTrace), 7),
      {saved("c.fits"), rec(kStart), "DARK"},
  }));
  ASSERT_EQ(report.successful_exposures.size(), 3u);
  EXPECT_EQ(report.successful_exposures[0].frame_type, "");
  EXPECT_EQ(report.successful_exposures[1].frame_type, "DARK");
  // A "Starting Exposure" record ends the reach of the image before it.
  EXPECT_EQ(report.successful_exposures[2].frame_type, "");
}

TEST(ExposureCarryOver, FrameTypeInTheFileNameWins) {
  // The LIGHT record sets the carried frame type just before the image, so the test shows that the
  // word in the name outranks a carried one.
  LogReport report = scan_lines({
      rec(kStart),
      rec("Sequence item Take LIGHT exposures"),
      saved("Flat_001.fits"),
  });
  ASSERT_EQ(report.successful_exposures.size(), 1u);
  EXPECT_EQ(report.successful_exposures[0].frame_type, "FLAT");
}

TEST(ExposureCarryOver, ProcessedImageSizesTheLastImageAndLaterOnes) {
  LogReport report = scan_lines({
      rec(kStart),
      saved("a.fits"),
      kTrace,
      rec("Processed Image 6248x4176"),
      saved("b.fits"),
      rec("Processed Image: Width=3008, Height=3000"),
      saved("c.fits"),
  });
  ASSERT_EQ(report.successful_exposures.size(), 3u);
  // The first size goes back to a.fits, which had none, and forward to b.fits. The second size
  // finds b.fits already filled and leaves it alone, so only c.fits gets 3008 by 3000.
  const char* expected[][2] = {{"6248", "4176"}, {"6248", "4176"}, {"3008", "3000"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(report.successful_exposures[i].width, expected[i][0]) << i;
    EXPECT_EQ(report.successful_exposures[i].height, expected[i][1]) << i;
  }
}

TEST(ExposureCarryOver, PathsDifferingInCaseFoldOnlyWithoutRows) {
  const std::vector<std::string> lines = {
      rec(kStart),
      saved("M31.fits", "2024-01-15T21:00:05.0000"),
      saved("other.fits", "2024-01-15T21:00:06.0000"),
      rec("Image saved: c:\\astro\\m31.FITS", "2024-01-15T21:00:03.0000"),
  };
  LogReport with_rows = scan_lines(lines, true);
  EXPECT_EQ(with_rows.successful_exposures.size(), 3u);

  // The merged exposure keeps the place, path spelling and line number of its first line, but
  // takes the earliest time, here 21:00:03 from the last line. The message texts are joined in log
  // order.
  LogReport folded = scan_lines(lines, false);
  ASSERT_EQ(folded.successful_exposures.size(), 2u);
  const ExposureRecord& m31 = folded.successful_exposures[0];
  EXPECT_EQ(m31.path, "C:\\Astro\\M31.fits");
  EXPECT_EQ(m31.message_count, 2);
  EXPECT_EQ(m31.line_number, 2);
  EXPECT_EQ(m31.timestamp, "2024-01-15T21:00:03.0000");
  EXPECT_EQ(m31.content, "Saving image at C:\\Astro\\M31.fits | Image saved: c:\\astro\\m31.FITS");
  EXPECT_EQ(folded.successful_exposures[1].path, "C:\\Astro\\other.fits");
}

TEST(MergeExposureRecord, FillsButNeverReplaces) {
  ExposureRecord existing;
  existing.line_number = 10;
  existing.timestamp = "2024-01-15T21:00:05";
  existing.content = "first";
  existing.filter_name = "Ha";
  ExposureRecord incoming;
  incoming.line_number = 20;
  incoming.timestamp = "2024-01-15T21:00:03";
  incoming.content = "second";
  incoming.filter_name = "OIII";
  incoming.exposure = "300s";
  incoming.frame_type = "DARK";
  incoming.message_count = 2;
  incoming.metadata_source = "log+fits";

  merge_exposure_record(existing, incoming);
  // Counts are added: a new record starts at 1, so 1 + 2 gives 3. The later merge of a repeated
  // text adds another 1, although its content is dropped.
  EXPECT_EQ(existing.message_count, 3);
  EXPECT_EQ(existing.timestamp, "2024-01-15T21:00:03");
  EXPECT_EQ(existing.line_number, 10);
  EXPECT_EQ(existing.content, "first | second");
  EXPECT_EQ(existing.filter_name, "Ha");
  EXPECT_EQ(existing.exposure, "300s");
  EXPECT_EQ(existing.frame_type, "DARK");
  EXPECT_EQ(existing.metadata_source, "log+fits");

  // Text already held adds nothing; an empty timestamp changes nothing;
  // "log+fits" is never taken back.
  ExposureRecord repeat;
  repeat.content = "second";
  merge_exposure_record(existing, repeat);
  EXPECT_EQ(existing.content, "first | second");
  EXPECT_EQ(existing.timestamp, "2024-01-15T21:00:03");
  EXPECT_EQ(existing.metadata_source, "log+fits");
  EXPECT_EQ(existing.message_count, 4);
}

TEST(MergeExposureRecord, CutsMergedContentToTheLimit) {
  ExposureRecord existing;
  existing.content = std::string(1190, 'a');
  ExposureRecord incoming;
  incoming.content = std::string(50, 'b');
  merge_exposure_record(existing, incoming);
  // The separator counts towards the limit: 1190 + 3 leaves room for 7 of the 50 new characters,
  // 1200 in total.
  EXPECT_EQ(existing.content, std::string(1190, 'a') + " | " + std::string(7, 'b'));
}

// Log lines name images by Windows paths. On this system a file whose name
// is such a path text, in the current folder, is found by that text.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Must run before a temporary folder that is current gets removed. Objects are destroyed in
  // reverse order, so declare this one after the ScopedTempDir. The current folder belongs to the
  // whole process, not to one thread.
  ~ScopedCurrentFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Pads each card with blanks to the next multiple of 80, for example from 110 characters to 160,
// then adds END and fills the 2880-byte block that FITS prescribes. At most 35 cards fit before
// END; the final resize would cut off more.
std::string fits_header(std::initializer_list<std::string_view> cards) {
  std::string header;
  for (std::string_view card : cards) {
    header.append(card);
    header.resize((header.size() + 79) / 80 * 80, ' ');
  }
  header.append("END");
  header.resize(2880, ' ');
  return header;
}

TEST(ExposureCarryOver, FitsHeaderFillsWhatTheLogLacks) {
  testing::ScopedTempDir dir;
  testing::write_file(dir / "C:\\N\\gain.fits",
                      fits_header({"SIMPLE  =                    T",
                                   "GAIN    =                  139"}));
  ScopedCurrentFolder in_dir(dir.path());
  const std::string image = "Image saved C:\\N\\gain.fits";

  // Nothing from the log: the header's gain is taken.
  LogReport bare = scan_lines({rec(image)});
  ASSERT_EQ(bare.successful_exposures.size(), 1u);
  EXPECT_EQ(bare.successful_exposures[0].gain, "139");
  EXPECT_EQ(bare.successful_exposures[0].metadata_source, "log+fits");

  // The log lacks only the size: the header is consulted, the log's gain
  // stays, and the record is marked as using the header.
  LogReport no_size = scan_lines({rec(kStart), rec("LIGHT"), rec(image)});
  ASSERT_EQ(no_size.successful_exposures.size(), 1u);
  EXPECT_EQ(no_size.successful_exposures[0].gain, "100");
  EXPECT_EQ(no_size.successful_exposures[0].width, "");
  EXPECT_EQ(no_size.successful_exposures[0].metadata_source, "log+fits");

  // The log gives all eight values: the header is not consulted.
  LogReport complete =
      scan_lines({rec(kStart), rec("LIGHT"), rec("Processed Image 6248x4176"), rec(image)});
  ASSERT_EQ(complete.successful_exposures.size(), 1u);
  EXPECT_EQ(complete.successful_exposures[0].metadata_source, "log");

  // Compressed FITS and raw files are no header source.
  testing::write_file(dir / "C:\\N\\gain.fits.fz",
                      fits_header({"GAIN    =                  139"}));
  // The file does hold a GAIN card, so the empty gain shows that the extension alone keeps the
  // header from being used.
  LogReport compressed = scan_lines({rec("Image saved C:\\N\\gain.fits.fz")});
  ASSERT_EQ(compressed.successful_exposures.size(), 1u);
  EXPECT_EQ(compressed.successful_exposures[0].gain, "");
  EXPECT_EQ(compressed.successful_exposures[0].metadata_source, "log");
}

TEST(ExposureCarryOver, XisfHeaderFillsWhatTheLogLacksAsAFitsHeaderDoes) {
  testing::ScopedTempDir dir;
  testing::write_file(dir / "C:\\N\\m31_0001.xisf",
                      testing::xisf_bytes({.geometry = "6248:4176:1",
                                           .keywords = {{"IMAGETYP", "'LIGHT'"},
                                                        {"GAIN", "139"}}}));
  ScopedCurrentFolder in_dir(dir.path());

  // Log and header disagree on the gain, 100 against 139, while size and frame type come from the
  // header alone. One scan thus shows both filling and not replacing. The source mark is
  // "log+fits" for XISF as well.
  LogReport report = scan_lines({rec(kStart), rec("Image saved C:\\N\\m31_0001.xisf")});
  ASSERT_EQ(report.successful_exposures.size(), 1u);
  const ExposureRecord& exposure = report.successful_exposures[0];
  EXPECT_EQ(exposure.gain, "100") << "the log's value stands";
  EXPECT_EQ(exposure.width, "6248");
  EXPECT_EQ(exposure.height, "4176");
  EXPECT_EQ(exposure.frame_type, "LIGHT");
  EXPECT_EQ(exposure.metadata_source, "log+fits");
}

TEST(ScanLog, FailureToPrepareTheDatabaseEndsTheScan) {
  testing::ScopedTempDir dir;
  testing::write_file(dir / "log.log", rec(kStart) + "\n");
  testing::write_file(dir / "not-a-folder", "");
  // Points the per-user folder below a regular file, where no directory can be created. The log
  // itself is readable, so the expected error stems from preparing the database.
  ScopedEnv local("LOCALAPPDATA", (dir / "not-a-folder" / "Local").string());
  EXPECT_ANY_THROW(scan_log(dir / "log.log", dir.path()));
}

}  // namespace
}  // namespace kessalo
