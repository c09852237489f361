#include "base/atomic_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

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

}  // namespace kessalo
