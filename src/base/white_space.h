// Trimming white space from texts shown on the pages. White space is every
// character of general category Zs and every character whose bidirectional
// class is a paragraph, segment or white-space separator (so the information
// separators U+001C-U+001F and next line U+0085 count too, as they do for
// the line splitting of the record table).
#pragma once

#include <string_view>

namespace kessalo {

// `text` without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);
// `text` without trailing white space.
std::string_view trim_white_space_end(std::string_view text);

}  // namespace kessalo
