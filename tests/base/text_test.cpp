#include "base/text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

// The UTF-8 form of `bytes` read as ISO-8859-1: every byte becomes the code
// point of the same number. Builds doubly encoded text without spelling out
// the C1 control characters that such a reading produces.
std::string read_as_latin1(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(CleanText, RepairsTextThatWasReadInTheWrongCodePage) {
  const TextCase cases[] = {
      // "ä" read as Windows-1252: "Ã" and the currency sign.
      {"Ger\xC3\x83\xC2\xA4teprofil", "Geräteprofil"},
      {"Geräteprofil", "Geräteprofil"},
      {"plain ascii", "plain ascii"},
      {"", ""},
      // A lone "Â" triggers too: "°" read as Windows-1252.
      {"10\xC3\x82\xC2\xB0" "C", "10°C"},
      // En dash read as Windows-1252: "â", euro sign, left quotation mark.
      {"a \xC3\xA2\xE2\x82\xAC\xE2\x80\x9C b", "a – b"},
      // The same bytes read as ISO-8859-1 hold C1 controls that Windows-1252
      // has no byte for; the second code page repairs them.
      {read_as_latin1("a \xE2\x80\x93 b"), "a – b"},
      {read_as_latin1("Grüße aus Köln"), "Grüße aus Köln"},
      // A genuine "â" before ordinary letters is not the start of a UTF-8
      // sequence, so nothing is repaired.
      {"Ch\xC3\xA2teau", "Ch\xC3\xA2teau"},
      // A correct "ä" beside a doubly encoded one makes the UTF-8 reading fail.
      {"ä Ger\xC3\x83\xC2\xA4t", "ä Ger\xC3\x83\xC2\xA4t"},
      // Twice doubly encoded "ä" ("Ã", "ƒ", "Â", "¤") loses one level per
      // call: the marks go down from 2 to 1.
      {"\xC3\x83\xC6\x92\xC3\x82\xC2\xA4", "\xC3\x83\xC2\xA4"},
      // A doubly encoded "Ã" keeps one mark; equal counts are accepted.
      {"\xC3\x83\xC6\x92", "\xC3\x83"},
      // A genuine "Ã" before ASCII stays.
      {"S\xC3\x83O PAULO", "S\xC3\x83O PAULO"},
      // Characters outside both code pages make both attempts fail.
      {"\xC3\x83\xC2\xA4 \xE2\x9C\x93", "\xC3\x83\xC2\xA4 \xE2\x9C\x93"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(clean_text(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(CleanText, NeverUsesTheFiveUnassignedWindows1252Bytes) {
  // Each of "Á", "Í", "Ï", "Ð", "Ý" read as ISO-8859-1 holds one C1 control
  // at an unassigned Windows-1252 byte. Alone, the ISO-8859-1 attempt repairs
  // it; next to a Windows-1252 en dash neither code page holds every
  // character, so the text must stay as it is.
  const TextCase letters[] = {
      {"\xC3\x81", "Á"}, {"\xC3\x8D", "Í"}, {"\xC3\x8F", "Ï"},
      {"\xC3\x90", "Ð"}, {"\xC3\x9D", "Ý"},
  };
  const std::string dash_as_cp1252 = "\xC3\xA2\xE2\x82\xAC\xE2\x80\x9C";
  for (const TextCase& c : letters) {
    const std::string alone = read_as_latin1(c.input);
    EXPECT_EQ(clean_text(alone), c.expected) << "letter: " << c.expected;
    const std::string mixed = alone + " " + dash_as_cp1252;
    EXPECT_EQ(clean_text(mixed), mixed) << "letter: " << c.expected;
  }
}

TEST(CleanText, DropsInvisibleFormatCharactersThatNoCodePageHolds) {
  // A zero-width joiner and a variation selector between doubly encoded
  // letters have no byte in either code page; they go, the repair stays.
  EXPECT_EQ(clean_text("Ger\xC3\x83\xC2\xA4\xE2\x80\x8Dt\xEF\xB8\x8F"), "Gerät");
  // A visible character without a byte still stops the repair.
  EXPECT_EQ(clean_text("Ger\xC3\x83\xC2\xA4t \xE2\x9C\x93"), "Ger\xC3\x83\xC2\xA4t \xE2\x9C\x93");
}

TEST(Utf8, ReadsCharactersForwardAndBackward) {
  struct Case {
    std::string_view text;
    size_t pos;
    int32_t code_point;
    size_t length;
  };
  const Case at[] = {
      {"a", 0, 'a', 1},           {"ä", 0, 0xE4, 2},         {"€", 0, 0x20AC, 3},
      {"𝄞", 0, 0x1D11E, 4},      {"\xE2\x82x", 0, -1, 2},  {"\xC0\xAF", 0, -1, 1},
      {"\xED\xA0\x80", 0, -1, 1}, {"x\x80", 1, -1, 1},
  };
  for (const Case& c : at) {
    const Utf8Char got = utf8_char_at(c.text, c.pos);
    EXPECT_EQ(got.code_point, c.code_point) << "at " << c.pos << " of " << c.text;
    EXPECT_EQ(got.length, c.length) << "at " << c.pos << " of " << c.text;
  }
  const Case before[] = {
      {"a", 1, 'a', 1},        {"xä", 3, 0xE4, 2},   {"€", 3, 0x20AC, 3},
      {"𝄞", 4, 0x1D11E, 4},   {"ä\x80", 3, -1, 1},  {"\xE2\x82", 2, -1, 1},
      {"\x80\x80\x80\x80\x80", 5, -1, 1},
  };
  for (const Case& c : before) {
    const Utf8Char got = utf8_char_before(c.text, c.pos);
    EXPECT_EQ(got.code_point, c.code_point) << "before " << c.pos << " of " << c.text;
    EXPECT_EQ(got.length, c.length) << "before " << c.pos << " of " << c.text;
  }
}

TEST(HtmlEscape, EscapesAfterRepairing) {
  const TextCase cases[] = {
      {"a < b > c & \"d\"", "a &lt; b &gt; c &amp; &quot;d&quot;"},
      {"&lt;tag&gt;", "&amp;lt;tag&amp;gt;"},
      {"it's", "it's"},
      {"Ger\xC3\x83\xC2\xA4t <x>", "Gerät &lt;x&gt;"},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(html_escape(c.input), c.expected) << "input: " << c.input;
  }
}

// The escaper skips plain text in blocks and reads a text's rest as its last
// block; a special character must be found wherever it falls in or between
// blocks, in texts of every length, also after another one.
TEST(HtmlEscape, FindsSpecialCharactersAtEveryPosition) {
  const std::pair<char, std::string_view> specials[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
  for (const auto& [special, entity] : specials) {
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t pos = 0; pos < length; ++pos) {
        std::string text(length, 'a');
        text[pos] = special;
        std::string expected = std::string(pos, 'a') + std::string(entity);
        expected += std::string(length - 1 - pos, 'a');
        std::string escaped;
        append_html_escaped(escaped, text);
        EXPECT_EQ(escaped, expected) << special << " at " << pos << " of " << length;
        text += '<';
        escaped.clear();
        append_html_escaped(escaped, text);
        EXPECT_EQ(escaped, expected + "&lt;") << special << " at " << pos << " of " << length;
      }
    }
  }
}

// Line boundaries in page rows are looked for through this search; every
// byte below 0x20 or above 0x7F must stop it wherever it stands, blank and
// DEL must not, and a search from inside the text must skip what is before.
TEST(FindControlOrNonAscii, StopsAtEveryMarkedByteAtEveryPosition) {
  for (char marked : {'\n', '\x00', '\x1f', '\x80', '\xC2', '\xFF'}) {
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t pos = 0; pos < length; ++pos) {
        std::string text(length, ' ');
        text[length - 1] = '\x7F';
        text[pos] = marked;
        EXPECT_EQ(find_control_or_non_ascii(text, 0), pos) << length << " " << pos;
        EXPECT_EQ(find_control_or_non_ascii(text, pos + 1), length) << length << " " << pos;
        text += marked;
        EXPECT_EQ(find_control_or_non_ascii(text, pos + 1), length) << length << " " << pos;
      }
    }
  }
}

TEST(CaseMapping, FoldsAndLowersUnicode) {
  EXPECT_EQ(case_fold("Straße"), "strasse");
  EXPECT_EQ(case_fold("ÄRGER.FITS"), "ärger.fits");
  EXPECT_EQ(case_fold("ABC"), "abc");
  EXPECT_EQ(to_lower("Straße"), "straße");
  EXPECT_EQ(to_lower("B\\ÜBER.log"), "b\\über.log");
  EXPECT_EQ(ascii_lower("ÄB"), "Äb");
}

// The cases where full mappings differ from one character for one, and the
// context rule of the final sigma. (Paths that differ only in these must
// keep their cache keys and file names from one version to the next.)
TEST(CaseMapping, FullMappingsAndTheFinalSigma) {
  const std::string fffd = "\xEF\xBF\xBD";
  const TextCase folds[] = {
      {"ẞ", "ss"},          {"ﬁ", "fi"},           {"İ", "i\xCC\x87"},
      {"ΣΑΣ", "σασ"},       {"ς", "σ"},            {"ǅ", "ǆ"},
      {"ΐ", "ι\xCC\x88\xCC\x81"},                   {"Ａ", "ａ"},
      {"𐐀", "𐐨"},           {"Ä\xFF", "ä" + fffd},
  };
  for (const TextCase& c : folds) {
    EXPECT_EQ(case_fold(c.input), c.expected) << "fold: " << c.input;
  }
  const TextCase lowers[] = {
      {"İ", "i\xCC\x87"},   {"ẞ", "ß"},           {"ǅ", "ǆ"},  {"ﬁ", "ﬁ"},
      // A sigma after a cased letter and not before one ends a word.
      {"ΟΔΟΣ", "οδος"},      {"ΣΑ", "σα"},         {"Σ", "σ"},  {"ΑΣ.", "ας."},
      {"ΑΣ Β", "ας β"},      {"1Σ", "1σ"},
      // Case-ignorable characters (apostrophe, combining accent, soft
      // hyphen) are looked through on both sides.
      {"ΑΣ'Α", "ασ'α"},      {"Α'Σ", "α'ς"},       {"ΑΣ\xCC\x81", "ας\xCC\x81"},
      {"Α\xC2\xADΣ", "α\xC2\xADς"},
      // Cased without being a letter of a case category: "ª", Roman numerals.
      {"ªΣ", "ªς"},          {"ⅫΣ", "ⅻς"},         {"ΑΣⅫ", "ασⅻ"},
      {"Ä\xFF", "ä" + fffd},
  };
  for (const TextCase& c : lowers) {
    EXPECT_EQ(to_lower(c.input), c.expected) << "lower: " << c.input;
  }
}

TEST(Utf8, PrefixCountsCharactersNotBytes) {
  struct Case {
    std::string_view text;
    size_t max_chars;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Grüße", 3, "Grü"},  {"Grüße", 5, "Grüße"}, {"Grüße", 9, "Grüße"},
      {"äöü", 2, "äö"},     {"äöü", 0, ""},        {"", 4, ""},
      {"2024-01-02T03:04:05.678", 10, "2024-01-02"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max_chars), c.expected)
        << "text: " << c.text << ", max: " << c.max_chars;
  }
  EXPECT_EQ(utf8_length("Grüße €"), 7u);
}

TEST(PrintableText, ReplacesEveryControlCharacter) {
  EXPECT_EQ(printable_text("C:\\Astro\\Nacht 1"), "C:\\Astro\\Nacht 1");
  EXPECT_EQ(printable_text("Backup\nLaptop\t\x1b[2J"), "Backup\uFFFDLaptop\uFFFD\uFFFD[2J");
  EXPECT_EQ(printable_text("K\xc3\xb6ln \xc2\x85 \xff"), "K\xc3\xb6ln \uFFFD \uFFFD");
}

TEST(SingleLine, KeepsOneShortLineWithoutControlCharacters) {
  const struct {
    std::string_view text;
    size_t max_chars;
    std::string_view line;
  } cases[] = {
      {"Kessalo process 42, started 2024", 40, "Kessalo process 42, started 2024"},
      {"a\r\nb\tc", 40, "a  b c"},
      {"\x1b[31mred\x1b[0m", 40, "\uFFFD[31mred\uFFFD[0m"},
      {"c1 \xc2\x9b csi, del \x7f", 40, "c1 \uFFFD csi, del \uFFFD"},
      {"bad \xff utf-8", 40, "bad \uFFFD utf-8"},
      {"Grüße aus Köln", 8, "Grüße au\u2026"},
      {"", 8, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(single_line(c.text, c.max_chars), c.line) << c.text;
  EXPECT_EQ(single_line(std::string(10'000'000, 'x'), 200).size(), 200u + 3u)
      << "cut with an ellipsis";
}

TEST(Utf8, ReplacesEachMaximalIllFormedSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const TextCase cases[] = {
      {"a\xFF" "b", "a" + fffd + "b"},
      // A truncated sequence is one subpart, at the end or before ASCII.
      {"x\xE2\x82", "x" + fffd},
      {"\xE2\x82" "A", fffd + "A"},
      // Overlong forms and surrogates: every byte is its own subpart.
      {"\xC0\xAF", fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      // Past the eight-byte ASCII fast path.
      {"abcdefghijklmnop\x80q", "abcdefghijklmnop" + fffd + "q"},
  };
  for (const TextCase& c : cases) {
    std::string out = "keep:";
    EXPECT_TRUE(append_valid_utf8(out, c.input)) << "input: " << c.input;
    EXPECT_EQ(out, "keep:" + c.expected) << "input: " << c.input;
    EXPECT_FALSE(is_valid_utf8(c.input)) << "input: " << c.input;
  }
  for (std::string_view valid : {"", "plain", "Grüße – 𝄞 and a long ASCII tail"}) {
    std::string out;
    EXPECT_FALSE(append_valid_utf8(out, valid)) << "input: " << valid;
    EXPECT_EQ(out, valid);
    EXPECT_TRUE(is_valid_utf8(valid)) << "input: " << valid;
  }
}

}  // namespace
}  // namespace kessalo
