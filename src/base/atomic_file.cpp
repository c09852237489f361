#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kBufferBytes = 1 << 18;

[[noreturn]] void fail(const char* operation, const std::filesystem::path& target,
                       std::error_code error) {
  throw std::filesystem::filesystem_error(operation, target, error);
}

// The stream does not keep the reason of a failed write; errno still holds it
// right after the failing call, and a generic I/O error stands in otherwise.
std::error_code last_stream_error() {
  const int code = errno;
  return code != 0 ? std::error_code(code, std::generic_category())
                   : std::make_error_code(std::io_errc::stream);
}

}  // namespace

void replace_file(const std::filesystem::path& target,
                  const std::function<void(std::ostream& out)>& write) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  auto discard_temporary = [&temporary] {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };

  std::vector<char> buffer(kBufferBytes);
  std::ofstream out;
  out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  errno = 0;
  out.open(temporary, std::ios::binary | std::ios::trunc);
  if (!out) fail("open for writing", target, last_stream_error());
  errno = 0;
  try {
    write(out);
  } catch (...) {
    out.close();
    discard_temporary();
    throw;
  }
  if (out) out.close();
  if (!out) {
    const std::error_code error = last_stream_error();
    out.close();
    discard_temporary();
    fail("write", target, error);
  }

  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    discard_temporary();
    fail("replace", target, error);
  }
}

void write_text_lines(std::ostream& out, std::string_view text) {
  const std::string_view line_break = platform::line_break();
  if (line_break == "\n") {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out.write(text.data() + start, static_cast<std::streamsize>(end - start));
    if (end == text.size()) break;
    out.write(line_break.data(), static_cast<std::streamsize>(line_break.size()));
    start = end + 1;
  }
}

void replace_text_file(const std::filesystem::path& target, std::string_view text) {
  replace_file(target, [text](std::ostream& out) { write_text_lines(out, text); });
}

}  // namespace kessalo
