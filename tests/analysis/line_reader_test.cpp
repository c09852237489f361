#include "analysis/line_reader.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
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

// `text` (ASCII, or UTF-8 of characters below U+10000 given as code units)
// as UTF-16 bytes in the given byte order.
std::string utf16(std::u16string_view text, bool big_endian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// The lines of `bytes` read through chunks of `chunk` bytes at most.
std::vector<std::string> lines_in_chunks(std::string_view bytes, size_t chunk) {
  std::vector<std::string> lines;
  size_t offset = 0;
  read_lines(
      [&](char* buffer, size_t capacity) {
        const size_t n = std::min({capacity, chunk, bytes.size() - offset});
        std::copy_n(bytes.data() + offset, n, buffer);
        offset += n;
        return n;
      },
      [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// A log saved as "Unicode" by a Windows editor is UTF-16 with a byte order
// mark; it reads as the same lines as its UTF-8 original, however the
// chunks cut its characters.
TEST(LineReader, DecodesUtf16WithByteOrderMarkInBothByteOrders) {
  const std::u16string text =
      u"2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|K\u00e4lte \U0001F52D\r\nnext\n";
  const std::vector<std::string> expected = {
      "2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|K\xC3\xA4lte \xF0\x9F\x94\xAD",
      "next"};
  for (bool big_endian : {false, true}) {
    const std::string bytes = utf16(u"\uFEFF" + text, big_endian);
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, bytes.size()}) {
      EXPECT_EQ(lines_in_chunks(bytes, chunk), expected)
          << (big_endian ? "big" : "little") << " endian, chunks of " << chunk;
    }
  }
}

TEST(LineReader, ReplacesWhatIsNoUtf16) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string_view label;
    std::u16string units;
    std::string tail;  // bytes after the units
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"lone high surrogate", u"a\xD83D" u"b\n", "", {"a" + replacement + "b"}},
      {"lone low surrogate", u"a\xDC00", "", {"a" + replacement}},
      {"high surrogate at the end", u"a\xD83D", "", {"a" + replacement}},
      {"high surrogate before another pair", u"\xD83D\xD83D\xDD2D", "",
       {replacement + "\xF0\x9F\x94\xAD"}},
      {"odd last byte", u"ab", "x", {"ab" + replacement}},
      {"mark alone", u"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(utf16(u"\uFEFF" + c.units, false) + c.tail), c.lines) << c.label;
  }
}

TEST(LineReader, FileThatCannotBeOpenedThrows) {
  testing::ScopedTempDir dir;
  EXPECT_THROW(read_lines_from_file(dir / "missing.log", [](std::string_view) {}),
               std::system_error);
}

// The message names the file as the user wrote it, whatever its characters
// (on Windows a path's narrow form is in the ANSI code page, which has no
// "観" and would not even convert).
TEST(LineReader, FailureNamesTheFileInUtf8) {
  testing::ScopedTempDir dir;
  const std::filesystem::path missing =
      dir.path() / std::filesystem::path(u8"Ötzi 観測") / "missing.log";
  try {
    read_lines_from_file(missing, [](std::string_view) {});
    ADD_FAILURE() << "no failure";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("\xC3\x96tzi \xE8\xA6\xB3\xE6\xB8\xAC"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace kessalo
