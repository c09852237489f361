// Compiled with KESSALO_SSE2=0 and the program's namespace renamed, beside
// the library sources it calls (tests/CMakeLists.txt).
#include "bytewise_probe.h"

#include "analysis/frame_type_scan.h"
#include "analysis/line_reader.h"
#include "analysis/record_line.h"
#include "base/json_file.h"
#include "base/text.h"

namespace bytewise_probe {

std::string html_escape(std::string_view text) { return kessalo::html_escape(text); }

size_t find_first_byte_of(std::string_view text, size_t pos, std::string_view bytes) {
  return kessalo::find_first_byte_of(text, pos, bytes);
}

size_t find_control_or_non_ascii(std::string_view text, size_t pos) {
  return kessalo::find_control_or_non_ascii(text, pos);
}

std::string json_string(std::string_view text) {
  // Starts empty because append_json_string adds to what the string already holds; the test's own
  // side starts from an empty string too, so both hold just the one literal.
  std::string out;
  kessalo::append_json_string(out, text);
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  // Each line is copied out of its view, so the result does not depend on how long the bytes
  // behind the view stay valid after the callback.
  kessalo::read_lines_from_text(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::optional<std::array<std::string, 6>> record_fields(std::string_view line) {
  kessalo::RecordFields fields;
  // A line that is no record returns before the fields are read; the test compares this outcome
  // first and skips the fields when both builds reject the line.
  if (!kessalo::parse_record_line(line, &fields)) return std::nullopt;
  // The order must stay timestamp, level, source, member, code line, message: the test builds its
  // own array in that order and compares by position.
  return std::array<std::string, 6>{std::string(fields.timestamp), std::string(fields.level),
                                    std::string(fields.source),    std::string(fields.member),
                                    std::string(fields.code_line), std::string(fields.message)};
}

std::string frame_type_word(std::string_view text) {
  return std::string(kessalo::find_frame_type_word(text));
}

}  // namespace bytewise_probe
