// Reading and writing the program's own JSON files. Texts are escaped as
// little as JSON allows (quotation mark, backslash, control characters) and
// non-ASCII text stays as it is, so that the files remain readable in an
// editor; the layout (indentation, line break, separators) is chosen per file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kessalo {

struct JsonStyle {
  // Blanks per nesting level, each item and key on a line of its own. A
  // negative value writes everything on one line, with ", " between items
  // and ": " after keys.
  int indent = -1;
  // Written between the lines of indented text; never at the end.
  std::string_view line_break = "\n";
};

// Appends the JSON text of `value` to `out`. `depth` is the nesting level at
// which `value` stands, so that a caller writing the outer levels itself can
// hand over the inner values. Empty lists and mappings are written as [] and
// {}. Text that is not valid UTF-8 is written with U+FFFD for the bad bytes,
// so the result can always be read back.
void append_json(std::string& out, const Json& value, const JsonStyle& style, int depth = 0);

// What append_json writes before an item or key at nesting `depth`: the
// line break and the indentation; nothing in the one-line style. For
// writers that lay out a long list themselves, an item at a time.
void append_json_line_start(std::string& out, const JsonStyle& style, int depth);

// Appends `text` as a JSON string with its quotation marks.
void append_json_string(std::string& out, std::string_view text);

// The parsed content of a file the program wrote itself, or nothing when the
// file is missing or unreadable, is not UTF-8 or is not JSON. The caller
// checks the shape; a missing file and a damaged one are alike to it.
std::optional<Json> read_json_file(const std::filesystem::path& path);

}  // namespace kessalo
