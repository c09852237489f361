#include "analysis/line_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  read_lines_from_text(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(LineReader, SplitsOnEveryKindOfLineEnd) {
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(c.text), c.lines) << "input: " << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(LineReader, SkipsByteOrderMarkOnlyAtTheStart) {
  EXPECT_EQ(lines_of("\xEF\xBB\xBF" "a\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(lines_of("a\n\xEF\xBB\xBF" "b"), (std::vector<std::string>{"a", "\xEF\xBB\xBF" "b"}));
  EXPECT_EQ(lines_of("\xEF\xBB\xBF"), (std::vector<std::string>{}));
  EXPECT_EQ(lines_of("\xEF\xBB"), (std::vector<std::string>{"\xEF\xBF\xBD"}));
}

TEST(LineReader, ReplacesIllFormedBytes) {
  EXPECT_EQ(lines_of("caf\xE9\nok"), (std::vector<std::string>{"caf\xEF\xBF\xBD", "ok"}));
  EXPECT_EQ(lines_of("\xC3\xA4\xFF"), (std::vector<std::string>{"\xC3\xA4\xEF\xBF\xBD"}));
  // A truncated sequence is one replacement; the next byte stands alone.
  EXPECT_EQ(lines_of("\xE2\x82" "x"), (std::vector<std::string>{"\xEF\xBF\xBD" "x"}));
}

// Long lines are searched for their end many bytes at a time; an ill-formed
// byte anywhere before the end must still be found, one after it must not
// touch the line, and a CR or LF must end the line at any position.
TEST(LineReader, FindsBadBytesAndLineEndsAtEveryPositionOfLongLines) {
  const std::string plain(40, 'a');
  for (size_t pos = 0; pos < plain.size(); ++pos) {
    SCOPED_TRACE(pos);
    std::string bad = plain;
    bad[pos] = '\xE9';
    std::string repaired = plain;
    repaired.replace(pos, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(lines_of(bad + "\n" + plain), (std::vector<std::string>{repaired, plain}));
    EXPECT_EQ(lines_of(plain + "\r" + bad), (std::vector<std::string>{plain, repaired}));
    std::string split = plain;
    split[pos] = '\r';
    EXPECT_EQ(lines_of(split + "\xC3\xA4"),
              (std::vector<std::string>{plain.substr(0, pos),
                                        plain.substr(pos + 1) + "\xC3\xA4"}));
  }
}

// Line ends and multi-byte sequences that straddle the 1 MiB read buffer.
TEST(LineReader, JoinsLinesAcrossBufferBoundaries) {
  std::string text(kReadBufferBytes - 1, 'x');
  text += "\r\nsecond\r";
  text += std::string(kReadBufferBytes, 'y');
  text += "\xC3\xA4\n";
  auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), kReadBufferBytes - 1);
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2].size(), kReadBufferBytes + 2);
  EXPECT_EQ(lines[2].substr(lines[2].size() - 2), "\xC3\xA4");

  std::string cr_at_boundary(kReadBufferBytes - 1, 'z');
  cr_at_boundary += "\r\nnext";
  EXPECT_EQ(lines_of(cr_at_boundary).size(), 2u);
}

// A line above kMaxLineBytes keeps its start, cut between two characters;
// the rest up to its line end is skipped, across many read buffers, and the
// lines after it come through whole.
TEST(LineReader, OverlongLineKeepsItsStartAndCountsAsOneLine) {
  const std::string full(kMaxLineBytes, 'a');
  const std::string tail(3 * kReadBufferBytes + 7, 'b');
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"exactly at the bound", full + "\nnext", {full, "next"}},
      {"two-byte character straddling the bound",
       full.substr(1) + "\xC3\xA4" + tail + "\r\nnext\nlast",
       {full.substr(1), "next", "last"}},
      {"four-byte character straddling the bound",
       full.substr(2) + "\xF0\x9F\x94\xAD" + tail + "\rnext", {full.substr(2), "next"}},
      {"character ending at the bound", full.substr(2) + "\xC3\xA4" + tail + "\n",
       {full.substr(2) + "\xC3\xA4"}},
      {"last line without a line end", full + tail, {full}},
      {"CR of the long line at a buffer end",
       full + std::string(kReadBufferBytes - 1, 'c') + "\r\nnext", {full, "next"}},
  };
  for (const Case& c : cases) {
    auto lines = lines_of(c.text);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.label;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i] == c.lines[i])
          << c.label << ", line " << i << ": " << lines[i].size() << " bytes";
    }
  }
}

TEST(LineReader, FileThatCannotBeOpenedThrows) {
  testing::ScopedTempDir dir;
  EXPECT_THROW(read_lines_from_file(dir / "missing.log", [](std::string_view) {}),
               std::system_error);
}

}  // namespace
}  // namespace kessalo
