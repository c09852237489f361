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

// Where replace_file's stream goes. The stream library cannot write to a
// file it did not open itself, so this buffer writes to the temporary file
// that create_new_file opened. Until the content differs from what the
// target already holds it writes nothing at all but compares: an unchanged
// file is then left as it is, and a run over an unchanged folder rewrites
// none of its pages. At the first difference it makes the temporary file,
// copies the part that matched into it and writes on from there. It keeps
// the first failure as an operation and the system's reason.
class ReplacingBuffer : public std::streambuf {
 public:
  ReplacingBuffer(const std::filesystem::path& target, platform::File old)
      : target_(target), old_(std::move(old)), buffer_(kBufferBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ReplacingBuffer(const ReplacingBuffer&) = delete;
  ReplacingBuffer& operator=(const ReplacingBuffer&) = delete;
  ~ReplacingBuffer() override { discard(); }

  // Writes what is left and puts the new file in place of the target;
  // returns false when the target already held exactly this content and
  // was left alone. `stream_failed` says that the stream on this buffer
  // went bad. Throws as replace_file says.
  bool finish(bool stream_failed) {
    drain();
    if (stream_failed) fail_with("write", EIO);
    if (failure_ == nullptr && !file_) {
      // Everything so far matched: the old file is unchanged unless it goes on.
      if (old_ && std::fgetc(old_.get()) == EOF && !std::ferror(old_.get())) {
        old_.reset();
        return false;
      }
      start_writing();
    }
    if (failure_ == nullptr) {
      errno = 0;
      if (std::fclose(file_.release()) != 0) fail_with("write", errno);
    }
    if (failure_ != nullptr) {
      discard();
      fail(failure_, target_, error_);
    }
    std::error_code rename_error;
    std::filesystem::rename(temporary_, target_, rename_error);
    if (rename_error) {
      discard();
      fail("replace", target_, rename_error);
    }
    temporary_.clear();
    return true;
  }

  // Removes the temporary file, if one was made.
  void discard() {
    file_.reset();
    if (temporary_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
  }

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
    if (!drain() || !take(data, static_cast<size_t>(count))) return 0;
    return count;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  void fail_with(const char* operation, int error) {
    if (failure_ != nullptr) return;
    failure_ = operation;
    error_ = error_or_io(error);
  }

  // Compares `data` with the old file's next bytes while they agree, then
  // writes.
  bool take(const char* data, size_t count) {
    if (failure_ != nullptr) return false;
    if (count == 0) return true;
    if (!file_) {
      if (old_) {
        compared_.resize(count);
        if (std::fread(compared_.data(), 1, count, old_.get()) == count &&
            std::equal(data, data + count, compared_.data())) {
          matched_ += count;
          return true;
        }
      }
      start_writing();
      if (failure_ != nullptr) return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, count, file_.get()) == count) return true;
    fail_with("write", errno);
    return false;
  }

  bool drain() {
    const bool taken = take(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return taken;
  }

  // Makes the temporary file and copies into it the part of the old file
  // that matched.
  void start_writing() {
    try {
      for (int attempt = 0; !file_ && attempt < kNameAttempts; ++attempt) {
        temporary_ = target_;
        temporary_ += fmt::format(".{}{}", random_digits(), kTemporarySuffix);
        file_ = platform::create_new_file(temporary_);
      }
    } catch (const std::system_error& error) {
      temporary_.clear();
      failure_ = "open for writing";
      error_ = error.code();
      old_.reset();
      return;
    }
    if (!file_) {
      temporary_.clear();
      failure_ = "open for writing";
      error_ = std::make_error_code(std::errc::file_exists);
      old_.reset();
      return;
    }
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    if (matched_ > 0) {
      // The old file is read again from its start: only the part that
      // matched is known to be the new content.
      std::vector<char> copy(std::min(matched_, kBufferBytes));
      errno = 0;
      if (!platform::seek_file(old_.get(), 0, platform::SeekFrom::start)) {
        fail_with("write", errno);
      }
      for (size_t left = matched_; left > 0 && failure_ == nullptr;) {
        const size_t piece = std::min(left, copy.size());
        errno = 0;
        if (std::fread(copy.data(), 1, piece, old_.get()) != piece) {
          fail_with("write", errno);
        } else if (std::fwrite(copy.data(), 1, piece, file_.get()) != piece) {
          fail_with("write", errno);
        }
        left -= piece;
      }
    }
    old_.reset();
  }

  std::filesystem::path target_;
  platform::File old_;  // the target's content while everything matched it
  size_t matched_ = 0;  // bytes that matched it so far
  std::filesystem::path temporary_;
  platform::File file_;
  std::vector<char> buffer_;
  std::vector<char> compared_;
  const char* failure_ = nullptr;
  std::error_code error_;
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

bool replace_file(const std::filesystem::path& target,
                  const std::function<void(std::ostream& out)>& write) {
  // Only a file that is itself the target is compared; a link in its place
  // is replaced whatever it leads to.
  platform::File old;
  std::error_code status_error;
  if (std::filesystem::symlink_status(target, status_error).type() ==
      std::filesystem::file_type::regular) {
    try {
      old = platform::open_regular_file(target, "compare with");
    } catch (const std::system_error&) {
      // Unreadable: written anew.
    }
  }
  ReplacingBuffer buffer(target, std::move(old));
  std::ostream out(&buffer);
  write(out);  // on a throw, the buffer removes its temporary file
  out.flush();
  return buffer.finish(!out);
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
