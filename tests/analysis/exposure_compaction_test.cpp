/*
 * Checks how compact_exposures folds the records of one image into a single record. Records with a
 * path belong together when their paths match without regard to case; records without one are
 * matched by timestamp and the start of their message. The tests build records in memory, pass
 * them through the two helpers below and compare the merged fields: which value wins, how messages
 * are counted and joined, and where the content is cut.
 */
#include "analysis/exposure_compaction.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

std::vector<ExposureRecord> compact(std::vector<ExposureRecord> items,
                                    size_t max_content = EXPOSURE_CONTENT_LIMIT) {
  // The records go in as the held part with no file named, so these tests compact from memory
  // alone.
  return compact_exposures(ExposureList{.held = std::move(items), .file = {}}, max_content);
}

ExposureRecord exposure(std::string_view timestamp, std::string_view path,
                        std::string_view content) {
  // The line number is set to 1 so that a merged record's 0 is visibly the work of compacting. The
  // message count keeps its default, which counts as one message.
  return ExposureRecord{.line_number = 1,
                        .timestamp = std::string(timestamp),
                        .path = std::string(path),
                        .content = std::string(content)};
}

TEST(CompactExposures, FoldsPathsThatDifferOnlyInCase) {
  ExposureRecord first = exposure("2024-01-15T21:00:05", "C:\\N\\Straße\\M31.fits", "Saving image");
  first.filter_name = "Ha";
  // "Straße" and "STRASSE" match only under full case folding, where "ß" becomes "ss";
  // lower-casing letter by letter would leave two records.
  ExposureRecord second = exposure("2024-01-15T21:00:03", "c:\\n\\STRASSE\\m31.FITS", "Image saved");
  second.filter_name = "OIII";
  second.gain = "100";
  second.message_count = 2;
  second.metadata_source = "log+fits";
  ExposureRecord third = exposure("2024-01-15T21:00:09", "C:\\N\\STRASSE\\M31.fits", "Saving image");

  const std::vector<ExposureRecord> got = compact({first, second, third});
  ASSERT_EQ(got.size(), 1u);
  const ExposureRecord& item = got[0];
  // The earliest timestamp wins although it comes from the second record, while the path keeps the
  // first record's spelling.
  EXPECT_EQ(item.timestamp, "2024-01-15T21:00:03");
  EXPECT_EQ(item.path, "C:\\N\\Straße\\M31.fits");
  // The third record repeats "Saving image", and a text already present is not joined again.
  EXPECT_EQ(item.content, "Saving image | Image saved");
  // The first record's filter stays although the second names another; the gain was empty in the
  // first and is filled from the second.
  EXPECT_EQ(item.filter_name, "Ha");
  EXPECT_EQ(item.gain, "100");
  // The default of 1 for the first and third records plus the second's 2 makes 4.
  EXPECT_EQ(item.message_count, 4);
  EXPECT_EQ(item.metadata_source, "log+fits");
  EXPECT_EQ(item.line_number, 0) << "a compacted exposure stands for several lines";
}

TEST(CompactExposures, KeepsContentWithinTheLimit) {
  const std::string long_text(400, 'x');
  std::vector<ExposureRecord> got = compact({
      exposure("t", "C:\\a.fits", long_text),
      exposure("t", "C:\\b.fits", "first"),
      exposure("t", "C:\\b.fits", std::string(400, 'y')),
  });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].content, std::string(EXPOSURE_CONTENT_LIMIT, 'x'));
  // "first | " takes 8 characters, so the limit leaves room for the limit less 8 of the second
  // text.
  EXPECT_EQ(got[1].content, "first | " + std::string(EXPOSURE_CONTENT_LIMIT - 8, 'y'));

  std::vector<ExposureRecord> short_limit =
      compact({exposure("t", "C:\\c.fits", "\xC3\xA4\xC3\xA4\xC3\xA4")}, 2);
  // The limit counts characters, not bytes: three "ä" are six bytes, and a limit of 2 keeps two of
  // them, four bytes, without splitting one.
  EXPECT_EQ(short_limit[0].content, "\xC3\xA4\xC3\xA4");

  // Pages keep no message text; a merged image still counts its messages,
  // and images without a path still merge by their message's start.
  std::vector<ExposureRecord> none =
      compact({exposure("t", "C:\\b.fits", "first"), exposure("t", "C:\\b.fits", "second"),
               exposure("t", "", "saved"), exposure("t", "", "saved")},
              0);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0].content, "");
  EXPECT_EQ(none[0].message_count, 2);
  EXPECT_EQ(none[1].message_count, 2);

  // Compacting a compacted list changes nothing.
  const std::vector<ExposureRecord> again = compact(got);
  ASSERT_EQ(again.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(again[i].path, got[i].path);
    EXPECT_EQ(again[i].content, got[i].content);
    EXPECT_EQ(again[i].message_count, got[i].message_count);
  }
}

TEST(CompactExposures, FillsDefaultsAndRepairsText) {
  std::vector<ExposureRecord> got = compact({
      ExposureRecord{.path = "C:\\a.fits", .filter_name = "\xC3\x83\xC2\xA4", .message_count = 0,
                     .metadata_source = ""},
      ExposureRecord{.path = "C:\\a.fits", .width = "6248", .message_count = 0},
  });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].timestamp, "");
  EXPECT_EQ(got[0].filter_name, "\xC3\xA4");
  EXPECT_EQ(got[0].width, "6248");
  // Each record came with a count of 0 and is counted as one message, which gives 2.
  EXPECT_EQ(got[0].message_count, 2);
  EXPECT_EQ(got[0].metadata_source, "log");
}

TEST(CompactExposures, WithoutAPathMergesOnTimestampAndMessageStart) {
  // The message start that decides is 160 characters long. A tail after it does not separate two
  // records, but the third case differs in just the 160th character and stays apart.
  const std::string start(160, 'm');
  struct Case {
    std::string_view label;
    ExposureRecord second;
    size_t groups;
  };
  const Case cases[] = {
      {"same start, other case, other tail", exposure("t1", "", std::string(160, 'M') + " tail"),
       1},
      {"other timestamp", exposure("t2", "", start), 2},
      {"other start", exposure("t1", "", std::string(159, 'm') + "n"), 2},
      {"with a path", exposure("t1", "C:\\a.fits", start), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact({exposure("t1", "", start), c.second}).size(), c.groups) << c.label;
  }
}

}  // namespace
}  // namespace kessalo
