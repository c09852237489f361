#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <random>
#include <streambuf>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kRandomDigits = 16;
// Names are drawn at random; running into this many taken ones means
// something else is going on in the folder.
constexpr int kNameAttempts = 100;

[[noreturn]] void fail(const char* operation, const std::filesystem::path& target,
                       std::error_code error) {
  throw std::filesystem::filesystem_error(operation, target, error);
}

std::error_code error_or_io(int code) {
  return code != 0 ? std::error_code(code, std::generic_category())
                   : std::make_error_code(std::io_errc::stream);
}

// A name nobody can guess ahead of the run: a link planted under a fixed
// name would otherwise decide where the content goes.
std::string random_digits() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format("{:016x}", random());
}

// The stream library cannot write to a file it did not open itself; this
// buffer writes to the file that create_new_file opened, and keeps the
// system's reason of the first failed write.
class FileOutputBuffer : public std::streambuf {
 public:
  explicit FileOutputBuffer(std::FILE* file) : file_(file), buffer_(kBufferBytes) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (count <= epptr() - pptr()) {
      std::copy_n(data, count, pptr());
      pbump(static_cast<int>(count));
      return count;
    }
    if (!drain() || !put(data, static_cast<size_t>(count))) return 0;
    return count;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool put(const char* data, size_t count) {
    if (error_ != 0) return false;
    errno = 0;
    if (std::fwrite(data, 1, count, file_) == count) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  bool drain() {
    const bool written = put(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written;
  }

  std::FILE* file_;
  std::vector<char> buffer_;
  int error_ = 0;
};

}  // namespace

bool is_temporary_file_name(std::string_view name) {
  if (!name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  if (name.size() < kRandomDigits + 1 || name[name.size() - kRandomDigits - 1] != '.') {
    return false;
  }
  return std::all_of(name.end() - kRandomDigits, name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

void remove_left_over_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view target)>& is_own_target) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = platform::path_text(it->path().filename());
    if (!is_temporary_file_name(name)) continue;
    const std::string_view target =
        std::string_view(name).substr(0, name.size() - kRandomDigits - 1 - kTemporarySuffix.size());
    std::error_code ignored;
    if (is_own_target(target) && it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

void replace_file(const std::filesystem::path& target,
                  const std::function<void(std::ostream& out)>& write) {
  std::filesystem::path temporary;
  platform::File file;
  try {
    for (int attempt = 0; !file && attempt < kNameAttempts; ++attempt) {
      temporary = target;
      temporary += fmt::format(".{}{}", random_digits(), kTemporarySuffix);
      file = platform::create_new_file(temporary);
    }
  } catch (const std::system_error& error) {
    fail("open for writing", target, error.code());
  }
  if (!file) fail("open for writing", target, std::make_error_code(std::errc::file_exists));
  auto discard_temporary = [&] {
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };

  FileOutputBuffer buffer(file.get());
  std::ostream out(&buffer);
  try {
    write(out);
  } catch (...) {
    discard_temporary();
    throw;
  }
  out.flush();
  int error = buffer.error();
  if (error == 0 && !out) error = EIO;
  if (error == 0) {
    errno = 0;
    if (std::fclose(file.release()) != 0) error = errno != 0 ? errno : EIO;
  }
  if (error != 0) {
    discard_temporary();
    fail("write", target, error_or_io(error));
  }

  std::error_code rename_error;
  std::filesystem::rename(temporary, target, rename_error);
  if (rename_error) {
    discard_temporary();
    fail("replace", target, rename_error);
  }
}

void flush_text(std::ostream& out, std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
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
