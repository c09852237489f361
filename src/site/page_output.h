// Writing a page without holding it whole. The detail page of a 25 MiB log
// is several times that size, so its writers append to a buffer that is
// handed on to the file in large pieces; the same writers fill a string
// when no file is given (tests, small pages). A finished page has passed
// clean_text as a whole and uses the platform's line break, like every
// other page of the site.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kessalo {

struct PageFrame;

struct PageOutput {
  // The text not yet written; without a file, the whole page so far.
  std::string text;
  // Receives the text in pieces, line feeds as the platform's line break;
  // null keeps everything in `text`.
  std::ostream* file = nullptr;
  // A written piece held a mark of doubly encoded text, so the finished
  // file needs the repair pass over the whole page.
  bool wrote_repair_mark = false;
};

using PageBodyWriter = std::function<void(PageOutput&)>;

// Hands `out.text` on to the file once it has grown past the piece size.
// REQUIRES: `out.text` ends with a complete UTF-8 character.
void flush_when_full(PageOutput& out);

// Appends `frame` (page_shell) around the body that `write_body` appends.
void append_framed_page(PageOutput& out, const PageFrame& frame, const PageBodyWriter& write_body);

// The page that `write_page` appends, as text after clean_text.
std::string page_text(const PageBodyWriter& write_page);

// Writes the page that `write_page` appends into the file at `path` through
// replace_file, so that a failed write (a full disk) leaves the previous
// page whole; throws what replace_file throws.
void write_page_file(const std::filesystem::path& path, const PageBodyWriter& write_page);

}  // namespace kessalo
