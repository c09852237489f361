// The text scanners as a build without SSE2 has them: the same sources,
// compiled with their sixteen-byte paths switched off under another
// namespace (see tests/CMakeLists.txt), reached through these plain
// functions so that a test can hold both builds to the same answers.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bytewise_probe {

std::string html_escape(std::string_view text);
size_t find_first_byte_of(std::string_view text, size_t pos, std::string_view bytes);
size_t find_control_or_non_ascii(std::string_view text, size_t pos);
std::string json_string(std::string_view text);
std::vector<std::string> lines_of(std::string_view text);
// The six fields of a record line, or nothing for another line.
std::optional<std::array<std::string, 6>> record_fields(std::string_view line);
std::string frame_type_word(std::string_view text);

}  // namespace bytewise_probe
