/*
 * Runs two readers of the XISF header over small files built in memory and written to a temporary
 * folder. read_xisf_header hands back the first image's attributes and its keywords, or throws
 * with the reason. read_xisf_header_values boils the same header down to eight strings and answers
 * the same failures with empty ones. Most tests therefore feed a table of inputs through one or
 * both and compare whole results.
 */
#include "analysis/xisf_header.h"

#include <array>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/fits_header.h"
#include "analysis/xisf_test_file.h"
#include "preview/fits_test_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::fits_header_bytes;
using testing::FitsCards;
using testing::ScopedTempDir;
using testing::write_file;
using testing::xisf_bytes;
using testing::xisf_preamble;
using testing::XisfImageFile;
using testing::XisfKeywords;
using ::testing::HasSubstr;

// Puts the values into one array so that a single EXPECT_EQ compares and prints all eight. The
// order here is the order of every expected list below.
std::array<std::string, 8> fields(const ExposureValues& v) {
  return {v.frame_type, v.exposure, v.filter, v.gain, v.offset, v.bin, v.width, v.height};
}

class XisfHeaderTest : public ::testing::Test {
 protected:
  // Returns the full path for the readers. Loops reuse one name, so each case replaces the file of
  // the case before and has to be read before the next write.
  std::filesystem::path write(std::string_view name, std::string_view bytes) {
    write_file(dir / name, bytes);
    return dir / name;
  }
  // googletest builds a new fixture for each test, so no test sees another's files.
  ScopedTempDir dir;
};

// The same keywords as FITS cards and as XISF keywords give the same eight
// values, the size coming from NAXIS1 and NAXIS2 there and from the
// geometry here.
TEST_F(XisfHeaderTest, KeywordsGiveTheValuesAFitsHeaderGives) {
  struct Case {
    const char* label;
    XisfKeywords keywords;
    std::array<std::string, 8> expected;  // frame type, exposure, ..., width, height
  };
  // Numbers lose needless digits: "300." gives 300, "1.5E0" gives 1.5 and "10.0" gives 10, while
  // the D exponent in "1.5D+02" stays as text. A lone CCDXBIN of 3 is enough for 3x3. FRAME
  // 'Object' leaves the frame type empty although IMAGETYP 'FLAT' follows. In the last case " gain
  // " and GAIN are one keyword, and the closing empty string does not displace the 2.
  const Case cases[] = {
      {"as N.I.N.A. writes them",
       {{"IMAGETYP", "'LIGHT'"},
        {"EXPOSURE", "300."},
        {"EXPTIME", "300."},
        {"FILTER", "'Ha      '"},
        {"GAIN", "100"},
        {"OFFSET", "30"},
        {"XBINNING", "2"},
        {"YBINNING", "2"}},
       {"LIGHT", "300", "Ha", "100", "30", "2x2", "6248", "4176"}},
      {"other keywords of each set",
       {{"FRAME", "'Dark Frame'"},
        {"EXP_TIME", "0.25"},
        {"FILTER2", "'OIII'"},
        {"EGAIN", "1.5E0"},
        {"BLKLEVEL", "10.0"},
        {"CCDXBIN", "3"}},
       {"DARK", "0.25", "OIII", "1.5", "10", "3x3", "6248", "4176"}},
      {"first keyword of a set decides",
       {{"FRAME", "'Object'"}, {"IMAGETYP", "'FLAT'"}, {"EXPOSURE", "1.5D+02"}},
       {"", "1.5D+02", "", "", "", "", "6248", "4176"}},
      {"binning taken as written, names in any case, last value wins",
       {{"binning", "'2x2'"}, {" gain ", "1"}, {"GAIN", "2"}, {"GAIN", "''"}},
       {"", "", "", "2", "", "2x2", "6248", "4176"}},
  };
  for (const Case& c : cases) {
    // Only the FITS file needs size cards; the XISF file below states the same 6248 by 4176 in its
    // geometry.
    FitsCards cards = {{"NAXIS1", "6248"}, {"NAXIS2", "4176"}};
    cards.insert(cards.end(), c.keywords.begin(), c.keywords.end());
    auto fits = write("image.fits", fits_header_bytes(cards));
    auto xisf = write("image.xisf", xisf_bytes({.geometry = "6248:4176:1", .keywords = c.keywords}));
    EXPECT_EQ(fields(read_xisf_header_values(xisf)), c.expected) << c.label;
    EXPECT_EQ(fields(read_fits_header_values(fits)), c.expected) << c.label << " (FITS)";
  }
}

TEST_F(XisfHeaderTest, SizeComesFromTheFirstTwoDimensionsOfTheGeometry) {
  struct Case {
    const char* geometry;
    const char* width;
    const char* height;
  };
  // Each dimension is judged alone: "wide:12:1" loses its width but keeps height 12, and "640" has
  // no second part, so just the height is empty. 2147483647 is still accepted, while
  // 18446744073709551615 is not. A sign or decimal point also rules a number out, as in
  // "6248.0:+4176:1".
  const Case cases[] = {
      {"6248:4176:1", "6248", "4176"}, {"300:200:3", "300", "200"}, {"8:6:4:1", "8", "6"},
      {"640", "640", ""},              {"", "", ""},                {"wide:12:1", "", "12"},
      // Only positive whole numbers that fit are sizes.
      {"a:b:c", "", ""},               {"-5:0:1", "", ""},          {"6248.0:+4176:1", "", ""},
      {"18446744073709551615:2:1", "", "2"},                        {"2147483647:1", "2147483647", "1"},
  };
  for (const Case& c : cases) {
    auto path = write("image.xisf", xisf_bytes({.geometry = c.geometry}));
    ExposureValues values = read_xisf_header_values(path);
    EXPECT_EQ(values.width, c.width) << c.geometry;
    EXPECT_EQ(values.height, c.height) << c.geometry;
  }
}

// XISF keeps a keyword's comment in an attribute of its own, so a slash
// belongs to the value; markup in attributes is decoded by the parser.
TEST_F(XisfHeaderTest, ValuesAreReadAsTheXmlParserDecodesThem) {
  // xisf_bytes escapes the ampersand and the opening angle bracket in the file, so getting them
  // back plain shows that the reader decodes attributes.
  auto path = write("image.xisf", xisf_bytes({.keywords = {{"FILTER", "'L/R & <G>'"},
                                                           {"OBJECT", "'it''s'"}}}));
  XisfHeader header = read_xisf_header(path);
  EXPECT_EQ(header.keywords["FILTER"], "L/R & <G>");
  EXPECT_EQ(header.keywords["OBJECT"], "it") << "doubled quotes end the value, as on cards";
  // Geometry and sample format are the defaults of XisfImageFile, which the initializer above
  // leaves untouched.
  EXPECT_EQ(header.image.geometry, "2:2:1");
  EXPECT_EQ(header.image.sample_format, "UInt16");
}

TEST_F(XisfHeaderTest, OnlyTheFirstImageIsRead) {
  // Written by hand because xisf_bytes makes just one Image. GAIN stands once outside any Image
  // and once in the second, so either leak would show up in the keywords.
  std::string xml =
      "<xisf version=\"1.0\"><Metadata><FITSKeyword name=\"GAIN\" value=\"1\"/></Metadata>"
      "<Image geometry=\"4:3:1\" sampleFormat=\"UInt8\" location=\"attachment:0:12\">"
      "<FITSKeyword name=\"FILTER\" value=\"'R'\"/></Image>"
      "<Image geometry=\"5:5:1\"><FITSKeyword name=\"GAIN\" value=\"2\"/></Image></xisf>";
  // No data block follows the XML, so the location must come back as text without being followed.
  auto path = write("image.xisf", xisf_preamble(uint32_t(xml.size())) + xml);
  XisfHeader header = read_xisf_header(path);
  EXPECT_EQ(header.keywords, (FitsHeaderMap{{"FILTER", "R"}}));
  EXPECT_EQ(header.image.location, "attachment:0:12");
  EXPECT_EQ(fields(read_xisf_header_values(path)),
            (std::array<std::string, 8>{"", "", "R", "", "", "", "4", "3"}));
}

// Files that are no readable XISF header: the metadata reader gives eight
// empty fields, the full reader names the path and the reason.
TEST_F(XisfHeaderTest, UnreadableHeadersGiveNoValuesAndAReason) {
  const std::string good = xisf_bytes({.keywords = {{"GAIN", "100"}}});
  // Drops the 16-byte preamble. The block is empty by default, so what remains is exactly the XML.
  const std::string xml = good.substr(16);
  // States the true length, so that these cases fail on their XML and not on the preamble.
  auto with_xml = [](std::string_view text) {
    return xisf_preamble(uint32_t(text.size())) + std::string(text);
  };
  struct Case {
    const char* label;
    std::string bytes;
    const char* reason;
  };
  // Twelve bytes hold the signature and the length but not the four reserved bytes. One byte more
  // than the XML has is enough to run past the end. The 4 GiB length also exceeds the file, yet
  // the expected reason is the limit, so that check has to come first.
  const Case cases[] = {
      {"empty file", "", "no XISF0100 signature"},
      {"a FITS file", fits_header_bytes({{"GAIN", "100"}}), "no XISF0100 signature"},
      {"cut in the preamble", good.substr(0, 12), "ends inside its preamble"},
      {"header length beyond the file", xisf_preamble(uint32_t(xml.size() + 1)) + xml,
       "runs beyond the end of the file"},
      {"header length of 4 GiB", xisf_preamble(0xFFFFFFFFu) + xml,
       "header length 4294967295 exceeds the limit of 16777216 bytes"},
      {"unclosed element", with_xml("<xisf><Image geometry=\"2:2:1\">"), "malformed XML at byte"},
      {"stray text in a tag", with_xml("<xisf><Image geometry=2:2:1/></xisf>"),
       "malformed XML at byte"},
      {"other root", with_xml("<fits><Image geometry=\"2:2:1\"/></fits>"), "no Image element"},
      {"no image", with_xml("<xisf version=\"1.0\"><Metadata/></xisf>"), "no Image element"},
  };
  for (const Case& c : cases) {
    auto path = write("image.xisf", c.bytes);
    EXPECT_EQ(fields(read_xisf_header_values(path)), fields({})) << c.label;
    // Caught by hand because the message is checked too. ADD_FAILURE lets the loop go on to the
    // remaining cases.
    try {
      read_xisf_header(path);
      ADD_FAILURE() << c.label << ": no failure";
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr("Unreadable XISF header " + path.string() + ": "))
          << c.label;
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.label;
    }
  }
}

TEST_F(XisfHeaderTest, FilesThatCannotBeOpenedGiveNoValuesAndASystemError) {
  // A folder exists but cannot be read as a file, and must fail with the same exception type as an
  // absent path, not the invalid_argument of a bad header.
  std::filesystem::create_directories(dir / "folder.xisf");
  for (auto path : {dir / "missing.xisf", dir / "folder.xisf"}) {
    EXPECT_EQ(fields(read_xisf_header_values(path)), fields({})) << path;
    EXPECT_THROW(read_xisf_header(path), std::system_error) << path;
  }
}

}  // namespace
}  // namespace kessalo
