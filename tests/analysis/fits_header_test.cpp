/*
 * Checks FITS header parsing from single cards up to whole files. The first tests call the card,
 * number and lookup functions on literal input; the file tests join 80-byte cards into blocks,
 * write them to a temporary folder and read them back through two readers. read_fits_header_values
 * gives eight formatted strings and answers an unreadable file with empty ones, while
 * read_fits_header gives the keyword map with the offset where the data starts, and throws on a
 * file error.
 */
#include "analysis/fits_header.h"

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

using testing::ScopedTempDir;
using testing::write_file;

// A FITS block holds 36 cards of 80 bytes.
constexpr size_t kBlock = 2880;

// Pads with spaces to exactly 80 bytes, so joined cards stay aligned and one can be replaced in
// place. Longer text would be cut at 80 without notice.
std::string card(std::string_view text) {
  std::string padded(text);
  padded.resize(80, ' ');
  return padded;
}

// The cards padded to whole blocks, as a FITS writer lays them out.
std::string header_bytes(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += card(text);
  // Rounds up to the next multiple of the block: 12 cards are 960 bytes and become 2880. A size
  // that is already a multiple, zero included, stays as it is.
  bytes.resize((bytes.size() + kBlock - 1) / kBlock * kBlock, ' ');
  return bytes;
}

// Puts the eight values in one array so that a single comparison covers them all. The order must
// match the expected arrays in the tests, which list values by position.
std::array<std::string, 8> fields(const ExposureValues& v) {
  return {v.frame_type, v.exposure, v.filter, v.gain, v.offset, v.bin, v.width, v.height};
}

const std::array<std::string, 8> kEmpty{};

TEST(FitsCardValue, FollowsTheCardRules) {
  struct Case {
    std::string card;
    std::string value;
  };
  // Places count from 0: the equals sign must stand at 8, and the value starts at 10. In "GAIN
  // =100" the 1 sits at 9 and is lost. In the HIERARCH and COMMENT cards place 8 is a space, so
  // they have no value. Ten characters and 69 spaces put the first digit of 12345 at 79, the last
  // place of a card. Entries not passed through card() test input shorter than 80 bytes.
  const Case cases[] = {
      {card("FILTER  = 'Ha      '           / filter used"), "Ha"},
      {card("OBJECT  = 'L/R'"), "L"},  // the slash is found before the quotes
      {card("EXPTIME =                 300. / [s]"), "300."},
      {card("NOTE    = 'it''s'"), "it"},  // a doubled quote is not unescaped
      {card("NOTE    = 'open to the end"), "open to the end"},
      {card("NOTE    = '   '"), ""},
      {card("HIERARCH ESO DET GAIN = 5"), ""},
      {card("COMMENT   a = b"), ""},
      {card("GAIN    =100"), "00"},  // the value field starts at column 10
      {"GAIN    =", ""},
      {"GAIN    = ", ""},
      {"GAIN    = 7", "7"},
      {"GAIN    = " + std::string(69, ' ') + "12345", "1"},  // only up to column 80
      {card("\tGAIN   =\t42 \x1f"), "42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_fits_card_value(c.card), c.value) << "card: " << c.card;
    EXPECT_EQ(read_fits_card_value(c.card), c.value) << "card: " << c.card;
  }
}

TEST(FitsNumber, FormatsTheNumericForms) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // Text that is no number comes back trimmed but otherwise unchanged, as with the D exponent or a
  // misplaced underscore. Fractions are rounded to eight decimals and lose trailing zeros, and a
  // negative one that rounds to nothing keeps its sign ("-0"), unlike "-0.0". 18446744073709551615
  // has no exact double, so it comes out right only if its digits bypass the conversion.
  const Case cases[] = {
      {"", ""},
      {" \t ", ""},
      {"300.", "300"},
      {" 300.0 ", "300"},
      {"1E3", "1000"},
      {"-0.0", "0"},
      {"+7", "7"},
      {"1e20", "100000000000000000000"},
      {"1e23", "99999999999999991611392"},  // the double's exact value
      // Plain digits stay as written; a number too long to write out keeps
      // its shortest form.
      {"18446744073709551615", "18446744073709551615"},
      {"-0042", "-42"},
      {"-000", "0"},
      {"1e308", "1e+308"},
      {"-1e308", "-1e+308"},
      {"1234567890123456789012345678", "1.2345678901234569e+27"},
      {"0.25", "0.25"},
      {"0.1", "0.1"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1.234567891", "1.23456789"},
      {"123.456789125", "123.45678913"},
      {"0.000000015", "0.00000001"},  // rounded from the double, not the decimal text
      {"0.000000005", "0.00000001"},
      {"1.000000005", "1"},
      {"2.5e-9", "0"},
      {"-2.5e-9", "-0"},
      {"-1e-5", "-0.00001"},
      {"1_000", "1000"},
      {"1e1_0", "10000000000"},
      {"inf", "inf"},
      {"-Infinity", "-inf"},
      {"NaN", "nan"},
      {"+nan", "nan"},
      {"1e400", "inf"},
      {"-1e400", "-inf"},
      {"1e-400", "0"},
      {"1000e-330", "0"},
      {"0.00001e400", "inf"},
      {"0e99999999999999999999", "0"},
      {"1.5D+02", "1.5D+02"},
      {"1__0", "1__0"},
      {"_1", "_1"},
      {"1_", "1_"},
      {"1_.5", "1_.5"},
      {".", "."},
      {"1e", "1e"},
      {"e5", "e5"},
      {"0x10", "0x10"},
      {"12 34", "12 34"},
      {"- 5", "- 5"},
      {"infinit", "infinit"},
      {" Ha ", "Ha"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fits_number(c.input), c.expected) << "input: '" << c.input << "'";
  }
}

TEST(FitsHeaderFloat, ParsesOrFallsBack) {
  // Each fallback below differs from what the text could give, so a result shows which way was
  // taken. Underscores between digits are accepted here too.
  const FitsHeaderMap header = {
      {"BSCALE", " 2.5 "}, {"BZERO", "3_2768"}, {"OBJECT", "M31"}, {"EXP", "1.5D+02"}};
  EXPECT_EQ(fits_header_float(header, "BSCALE", 1.0), 2.5);
  EXPECT_EQ(fits_header_float(header, "BZERO", 0.0), 32768.0);
  EXPECT_EQ(fits_header_float(header, "OBJECT", -1.0), -1.0);
  EXPECT_EQ(fits_header_float(header, "EXP", -1.0), -1.0);
  EXPECT_EQ(fits_header_float(header, "NAXIS1", 7.0), 7.0);
  // A parsed NaN is a result and does not trigger the fallback. It needs isnan because NaN
  // compares unequal to itself.
  EXPECT_TRUE(std::isnan(fits_header_float({{"X", "nan"}}, "X", 0.0)));
}

TEST(FitsHeaderValue, TakesTheFirstKeywordOfTheSetInTableOrder) {
  // FILTER wins although FILTER2 is written first, and its value is trimmed. In the next line a
  // blank FILT does not hide the filled FILTER2.
  EXPECT_EQ(first_header_value({{"FILTER2", "OIII"}, {"FILTER", " Ha "}}, FITS_FILTER_KEYS), "Ha");
  EXPECT_EQ(first_header_value({{"FILTER2", "OIII"}, {"FILT", "  "}}, FITS_FILTER_KEYS), "OIII");
  EXPECT_EQ(first_header_value({{"OBJECT", "M31"}}, FITS_FILTER_KEYS), "");
}

class FitsHeaderFileTest : public ::testing::Test {
 protected:
  std::filesystem::path write(std::string_view bytes) {
    auto path = dir_ / next_name();
    write_file(path, bytes);
    return path;
  }

  // Open to the tests because some build paths in it themselves, for a missing file or a folder.
  ScopedTempDir dir_;

 private:
  // A new name for each call keeps files written earlier in the same test intact.
  std::string next_name() { return "image" + std::to_string(count_++) + ".fits"; }
  int count_ = 0;
};

TEST_F(FitsHeaderFileTest, MetadataReaderComposesTheEightValues) {
  struct Case {
    std::string_view label;
    std::vector<std::string> cards;
    std::array<std::string, 8> expected;  // frame, exposure, filter, gain, offset, bin, w, h
  };
  // A single binning axis stands for both, so XBIN 2 gives "2x2", and a BINNING text is preferred
  // to the axes. The frame type is settled by the first keyword present: FRAME with an unknown
  // word leaves it empty even though IMAGETYP says LIGHT. For repeated cards the later one counts
  // unless it is empty, hence gain 120.
  const Case cases[] = {
      {"complete header",
       {"SIMPLE  =                    T", "BITPIX  =                   16",
        "NAXIS1  =                 6248", "NAXIS2  =                 4176",
        "IMAGETYP= 'Light Frame'", "EXPTIME =                 300.",
        "FILTER  = 'Ha      '           / filter used", "GAIN    =                  100",
        "OFFSET  =                   50", "XBINNING=                    2",
        "YBINNING=                    2", "END"},
       {"LIGHT", "300", "Ha", "100", "50", "2x2", "6248", "4176"}},
      {"x binning alone", {"XBIN    = 2", "END"}, {"", "", "", "", "", "2x2", "", ""}},
      {"y binning alone", {"CCDYBIN = 3.0", "END"}, {"", "", "", "", "", "3x3", "", ""}},
      {"both binnings formatted", {"XBIN    = 2.0", "YBIN    = 1", "END"},
       {"", "", "", "", "", "2x1", "", ""}},
      {"BINNING taken over unformatted", {"BINNING = '2x2 '", "XBIN    = 4", "END"},
       {"", "", "", "", "", "2x2", "", ""}},
      {"frame type not named", {"IMAGETYP= 'Object'", "END"}, kEmpty},
      {"first keyword of the set decides", {"FRAME   = 'Object'", "IMAGETYP= 'LIGHT'", "END"},
       kEmpty},
      {"frame type words", {"FRAMETYP= 'Dark Flat'", "END"}, {"DARK", "", "", "", "", "", "", ""}},
      {"lower-case keyword", {"exptime = 0.25", "egain   = 1.5D+02", "END"},
       {"", "0.25", "", "1.5D+02", "", "", "", ""}},
      {"last non-empty card wins", {"GAIN    = 100", "GAIN    = 120", "GAIN    = ''", "END"},
       {"", "", "", "120", "", "", "", ""}},
      {"values after END", {"GAIN    = 100", "END", "OFFSET  = 10"},
       {"", "", "", "100", "", "", "", ""}},
      {"cards without a value", {"", "HISTORY   GAIN = 5", "HIERARCH GAIN = 5", "END"}, kEmpty},
  };
  for (const Case& c : cases) {
    auto path = write(header_bytes(c.cards));
    EXPECT_EQ(fields(read_fits_header_values(path)), c.expected) << c.label;
  }
}

TEST_F(FitsHeaderFileTest, BytesAboveAsciiAreDroppedAndShiftTheCards) {
  // 82 bytes of which two are dropped: the card after it stays aligned.
  std::string aligned = card("OBJECT  = 'M31 Andromeda'") + "\xC3\xA4";
  aligned += card("GAIN    = 100") + card("END");
  // Two dropped bytes inside an 80-byte card pull the next card two places
  // forward, so its keyword is cut apart.
  std::string shifted = card("OBJECT  = 'M\xC3\xA4'") + card("GAIN    = 100") + card("END");

  // In the shifted header the first card shrinks to 78 bytes, so "GA" fills its places 78 and 79
  // and the next card begins with "IN", which is no gain keyword.
  EXPECT_EQ(read_fits_header_values(write(aligned)).gain, "100");
  EXPECT_EQ(read_fits_header(write(aligned)).values.at("OBJECT"), "M31 Andromeda");
  EXPECT_EQ(read_fits_header_values(write(shifted)).gain, "");
}

TEST_F(FitsHeaderFileTest, MetadataReaderStopsAfter365BlocksWithoutEnd) {
  std::string bytes(400 * kBlock, ' ');
  // Blocks count from 0, so this card opens the 365th block, the last one read, and the next opens
  // the 366th. Both replace exactly 80 spaces, which leaves the size unchanged.
  bytes.replace(364 * kBlock, 80, card("GAIN    = 139"));
  bytes.replace(365 * kBlock, 80, card("OFFSET  = 21"));
  ExposureValues values = read_fits_header_values(write(bytes));
  EXPECT_EQ(values.gain, "139");
  EXPECT_EQ(values.offset, "");
  // The preview reader allows longer headers.
  FitsHeader header = read_fits_header(write(bytes));
  EXPECT_EQ(header.values.at("OFFSET"), "21");
  // Without an END card the data offset is the end of the file.
  EXPECT_EQ(header.data_offset, static_cast<int64_t>(bytes.size()));
}

TEST_F(FitsHeaderFileTest, MetadataReaderGivesEmptyValuesForBadFiles) {
  // The fixed seed gives the same noise on every run. The extra 11 bytes leave a partial block at
  // the end.
  std::mt19937 random(7);
  std::string noise(3 * kBlock + 11, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::filesystem::create_directory(dir_ / "folder.fits");

  EXPECT_EQ(fields(read_fits_header_values(dir_ / "missing.fits")), kEmpty);
  EXPECT_EQ(fields(read_fits_header_values(write(""))), kEmpty);
  EXPECT_EQ(fields(read_fits_header_values(dir_ / "folder.fits")), kEmpty);
  EXPECT_NO_THROW(read_fits_header_values(write(noise)));
}

TEST_F(FitsHeaderFileTest, EveryTruncatedHeaderReadsWithoutFailing) {
  std::string bytes = header_bytes({"SIMPLE  = T", "EXPTIME = 30.0", "GAIN    = 100"}) +
                      header_bytes({"OFFSET  = 10", "END"});
  // 37 shares no factor with 80, so the cuts fall at every place within a card.
  for (size_t length = 0; length < bytes.size(); length += 37) {
    auto path = write(bytes.substr(0, length));
    EXPECT_NO_THROW(read_fits_header_values(path)) << "length " << length;
    // Holds even when the cut comes after END: the offset would be the end of that block, 5760,
    // but never lies beyond the file.
    EXPECT_EQ(read_fits_header(path).data_offset, static_cast<int64_t>(length)) << length;
  }
  EXPECT_EQ(fields(read_fits_header_values(write(bytes))),
            (std::array<std::string, 8>{"", "30", "", "100", "10", "", "", ""}));
}

TEST_F(FitsHeaderFileTest, PreviewReaderGivesTheKeywordsAndDataOffset) {
  // The lower-case naxis1 is stored as NAXIS1 and then overwritten by the later card. The 32
  // trailing bytes are the pixels of a 4 by 2 image at 4 bytes each.
  std::string bytes = header_bytes({"SIMPLE  = T", "BITPIX  = -32", "        = 'no keyword'",
                                    "naxis1  = 3", "NAXIS1  = 4 / wins", "COMMENT plain"}) +
                      header_bytes({"NAXIS2  = 2", "END", "BZERO   = 9"}) + std::string(32, 'x');
  FitsHeader header = read_fits_header(write(bytes));
  // The data starts after the whole block that holds END, not right after the END card at byte
  // 3040.
  EXPECT_EQ(header.data_offset, 2 * static_cast<int64_t>(kBlock));
  EXPECT_EQ(header.values,
            (FitsHeaderMap{{"SIMPLE", "T"}, {"BITPIX", "-32"}, {"NAXIS1", "4"}, {"NAXIS2", "2"}}));
}

TEST_F(FitsHeaderFileTest, PreviewReaderReportsFileErrorsWithThePath) {
  std::filesystem::create_directory(dir_ / "folder.fits");
  // Both must throw, since a folder can exist and still not be readable as a file.
  for (const auto& path : {dir_ / "missing.fits", dir_ / "folder.fits"}) {
    try {
      read_fits_header(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::system_error& error) {
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace kessalo
