#include "platform/platform.h"
#include "platform/hex_text.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <stdexcept>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <openssl/evp.h>

#include "platform/platform_files.h"

namespace kessalo::platform {

namespace {

[[noreturn]] void fail(int code, std::string_view operation, const std::filesystem::path& path) {
  throw std::system_error(code, std::generic_category(), operation_text(operation, path));
}

// Closes `fd` and throws the failure `code` of `operation` on `path`.
[[noreturn]] void close_and_fail(int fd, int code, std::string_view operation,
                                 const std::filesystem::path& path) {
  ::close(fd);
  fail(code, operation, path);
}

bool is_regular(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

File file_of(int fd, const char* mode, std::string_view operation,
             const std::filesystem::path& path) {
  std::FILE* file = fdopen(fd, mode);
  if (!file) close_and_fail(fd, errno, operation, path);
  return File(file);
}

}  // namespace

std::string_view line_break() { return "\n"; }

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    return entry->pw_dir;
  }
  return "/";
}

std::filesystem::path executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error) / "kessalo";
  return path;
}

bool has_standard_output() {
  struct stat info;
  return fstat(STDOUT_FILENO, &info) == 0;
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void write_text(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

namespace {

// With the C library's own thread-local storage, destructors of
// thread_local objects run while their storage is still the thread's.
struct ThreadExitCalls {
  std::vector<std::pair<void (*)(void*), void*>> calls;
  ~ThreadExitCalls() {
    for (auto [release, value] : calls) release(value);
  }
};

}  // namespace

void at_thread_exit(void (*release)(void*), void* value) {
  thread_local ThreadExitCalls exit_calls;
  exit_calls.calls.emplace_back(release, value);
}

std::tm local_time(std::time_t t) {
  std::tm result{};
  localtime_r(&t, &result);
  return result;
}

int64_t process_id() { return static_cast<int64_t>(getpid()); }

File open_regular_file(const std::filesystem::path& path, std::string_view operation) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(errno, operation, path);
  if (!is_regular(fd)) {
    ::close(fd);
    throw_not_regular_file(path, operation);
  }
  // Reading a regular file never waits; the flag was for the open alone.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file_of(fd, "rb", operation, path);
}

File create_new_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return nullptr;
    fail(errno, "create", path);
  }
  return file_of(fd, "wb", "create", path);
}

bool seek_file(std::FILE* file, int64_t offset, SeekFrom from) {
  const int origin = from == SeekFrom::current ? SEEK_CUR : from == SeekFrom::end ? SEEK_END : SEEK_SET;
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

int64_t file_position(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

namespace {

// Opens `path` with `flags` (creating it when missing) as a file the
// program writes as its own: a link there is refused, not followed, and so
// is a file with further names, which may be a log or any other file of
// the user's. The descriptor blocks again when it is returned.
int open_own_file(const std::filesystem::path& path, int flags, std::string_view operation) {
  const int fd =
      ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  // A link refused by O_NOFOLLOW.
  if (fd < 0 && errno == ELOOP) throw_not_own_file(path, operation);
  if (fd < 0) fail(errno, operation, path);
  if (!is_regular(fd)) {
    ::close(fd);
    throw_not_regular_file(path, operation);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_nlink != 1) {
    ::close(fd);
    throw_not_own_file(path, operation);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

File open_own_file_to_append(const std::filesystem::path& path, std::string_view operation) {
  return file_of(open_own_file(path, O_WRONLY | O_APPEND, operation), "ab", operation, path);
}

File try_lock_file(const std::filesystem::path& path, std::string_view holder) {
  const int fd = open_own_file(path, O_RDWR, "open lock file");
  // flock, not fcntl: its lock belongs to this open file, so a second lock
  // in the same process is refused too, and closing another descriptor of
  // the file does not drop it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code == EWOULDBLOCK) {
      ::close(fd);
      return nullptr;
    }
    close_and_fail(fd, code, "lock", path);
  }
  if (ftruncate(fd, 0) != 0) close_and_fail(fd, errno, "write lock file", path);
  for (size_t written = 0; written < holder.size();) {
    const ssize_t n = ::write(fd, holder.data() + written, holder.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) close_and_fail(fd, errno, "write lock file", path);
    written += static_cast<size_t>(n);
  }
  return file_of(fd, "r+b", "open lock file", path);
}

void release_lock_file(File lock) {
  if (lock && ftruncate(fileno(lock.get()), 0) != 0) {
    // Only the holder's name stays behind; the lock ends with the close.
  }
}

// Paths on POSIX systems are byte strings; this program treats them as UTF-8.
std::string path_text(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const EVP_MD* method = kind == DigestKind::sha1 ? EVP_sha1() : EVP_sha256();
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, method, nullptr) != 1) {
    throw std::runtime_error("compute a digest with libcrypto");
  }
  return hex_text(digest, length);
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void share_allocator_pools() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace kessalo::platform
