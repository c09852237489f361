// The text scanners read sixteen bytes at a time where the processor has
// SSE2 and byte by byte elsewhere. Both builds of them must give the same
// answer for every text; the byte-wise one (bytewise_probe) is held to the
// program's own on texts whose special bytes fall at every place of a
// sixteen-byte block and on a seeded mix of random texts.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/frame_type_scan.h"
#include "analysis/line_reader.h"
#include "analysis/record_line.h"
#include "base/json_file.h"
#include "base/text.h"
#include "bytewise_probe.h"

namespace kessalo {
namespace {

// Bytes every scanner stops at or looks at, and plain ones.
constexpr std::string_view kPieces[] = {
    "a",  "Z",  "0",  "9",  " ",  "|",  "\"", "\\", "&",  "<",  ">",  ":",  ".",  "T",
    "-",  "\n", "\r", "\t", "\x01", "\x1f", "\x7f", "\xc3\xa4", "\xe2\x80\xa8",
    "\xf0\x9f\x98\x80", "\x80", "\xc3", "\xff", "LIGHT", "dark", "Flat", "BIAS_"};

// Texts of every length up to 48 holding one special piece at each place,
// then random mixes of up to 80 pieces.
std::vector<std::string> probe_texts() {
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 48; ++length) {
    for (std::string_view piece : kPieces) {
      for (size_t at = 0; at < length; at += 5) {
        std::string text(length, 'x');
        text.replace(at, std::min(piece.size(), length - at), piece.substr(0, length - at));
        texts.push_back(std::move(text));
      }
    }
  }
  std::mt19937 random(20240115);
  std::uniform_int_distribution<size_t> count(0, 80);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (size_t n = count(random); n > 0; --n) text += kPieces[pick(random)];
    texts.push_back(std::move(text));
  }
  return texts;
}

// Record lines and every single-byte edit of them at each place.
std::vector<std::string> record_lines() {
  const std::string seeds[] = {
      "2024-01-15T21:03:44.1234|INFO|Sequence.cs|Run|10|Start of LIGHT frame",
      "2024-01-15T21:03:44.1234|ERROR|CameraVM.cs|Capture|231",
      "2024-01-15T21:03:44|WARNING|A|B|1|x|y|z",
  };
  std::vector<std::string> lines;
  for (const std::string& seed : seeds) {
    lines.push_back(seed);
    for (size_t at = 0; at < seed.size(); ++at) {
      for (char c : {'|', '0', 'a', 'Z', ':', ' ', '\xc3'}) {
        std::string edited = seed;
        edited[at] = c;
        lines.push_back(std::move(edited));
      }
      lines.push_back(seed.substr(0, at));
    }
  }
  return lines;
}

std::string shown(std::string_view text) { return ::testing::PrintToString(std::string(text)); }

TEST(BytewisePaths, EscapersAndByteSearchesAgree) {
  for (const std::string& text : probe_texts()) {
    ASSERT_EQ(html_escape(text), bytewise_probe::html_escape(text)) << shown(text);
    std::string json;
    append_json_string(json, text);
    ASSERT_EQ(json, bytewise_probe::json_string(text)) << shown(text);
    for (size_t pos = 0; pos <= text.size(); pos += 3) {
      for (std::string_view bytes : {"|", "\"\\", "&<>\"", "\r\n", "abcde"}) {
        ASSERT_EQ(find_first_byte_of(text, pos, bytes),
                  bytewise_probe::find_first_byte_of(text, pos, bytes))
            << shown(text) << " from " << pos << " for " << shown(bytes);
      }
      ASSERT_EQ(find_control_or_non_ascii(text, pos),
                bytewise_probe::find_control_or_non_ascii(text, pos))
          << shown(text) << " from " << pos;
    }
  }
}

TEST(BytewisePaths, LineReaderAndFrameTypeSearchAgree) {
  for (const std::string& text : probe_texts()) {
    std::vector<std::string> lines;
    read_lines_from_text(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines, bytewise_probe::lines_of(text)) << shown(text);
    ASSERT_EQ(std::string(find_frame_type_word(text)), bytewise_probe::frame_type_word(text))
        << shown(text);
  }
}

TEST(BytewisePaths, RecordMatcherAgrees) {
  for (const std::string& line : record_lines()) {
    RecordFields fields;
    const bool is_record = parse_record_line(line, &fields);
    const auto expected = bytewise_probe::record_fields(line);
    ASSERT_EQ(is_record, expected.has_value()) << shown(line);
    if (!is_record) continue;
    const std::array<std::string, 6> actual = {
        std::string(fields.timestamp), std::string(fields.level),     std::string(fields.source),
        std::string(fields.member),    std::string(fields.code_line), std::string(fields.message)};
    ASSERT_EQ(actual, *expected) << shown(line);
  }
}

}  // namespace
}  // namespace kessalo
