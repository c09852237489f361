#include "site/page_output.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "platform/platform.h"
#include "site/page_frame.h"

namespace kessalo {

namespace {

constexpr size_t kPieceBytes = 4 * 1024 * 1024;

// page_shell inserts the body as it is; a NUL byte occurs nowhere else in a
// page (file names cannot hold one and the script writes it escaped), so
// the frame splits at this marker into the parts before and after the body.
constexpr std::string_view kBodyMarker{"\0kessalo-page-body\0", 19};

void write_piece(PageOutput& out) {
  if (needs_text_repair(out.text)) out.wrote_repair_mark = true;
  write_text_lines(*out.file, out.text);
  out.text.clear();
}

// The whole page passes clean_text like every page of the site. Pages hold
// its marks only when a log's text could not be repaired on its own, so
// reading the file back is the rare path.
void repair_written_page(const std::filesystem::path& path) {
  std::string page;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    page = std::move(content).str();
  }
  std::string repaired = clean_text(page);
  if (repaired == page) return;
  replace_file(path, [&repaired](std::ostream& out) {
    out.write(repaired.data(), static_cast<std::streamsize>(repaired.size()));
  });
}

}  // namespace

void flush_when_full(PageOutput& out) {
  if (out.file != nullptr && out.text.size() >= kPieceBytes) write_piece(out);
}

void append_framed_page(PageOutput& out, const PageFrame& frame, const PageBodyWriter& write_body) {
  const std::string shell = page_shell(frame, kBodyMarker);
  const size_t body = shell.find(kBodyMarker);
  out.text.append(shell, 0, body);
  write_body(out);
  out.text.append(shell, body + kBodyMarker.size());
}

std::string page_text(const PageBodyWriter& write_page) {
  PageOutput out;
  write_page(out);
  return clean_text(out.text);
}

void write_page_file(const std::filesystem::path& path, const PageBodyWriter& write_page) {
  bool wrote_repair_mark = false;
  replace_file(path, [&](std::ostream& file) {
    PageOutput out{.text = {}, .file = &file};
    out.text.reserve(kPieceBytes + kPieceBytes / 4);
    write_page(out);
    write_piece(out);
    wrote_repair_mark = out.wrote_repair_mark;
  });
  if (wrote_repair_mark) repair_written_page(path);
}

}  // namespace kessalo
