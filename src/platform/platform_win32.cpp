#include "platform/platform.h"
#include "platform/hex_text.h"

#include <windows.h>
#include <fcntl.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <malloc.h>
#include <io.h>

#include <cstdlib>
#include <system_error>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/platform_files.h"

namespace kessalo::platform {

namespace {

std::string to_utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                 nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                      size, nullptr, nullptr);
  return out;
}

std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                      size);
  return out;
}

[[noreturn]] void fail(DWORD code, std::string_view operation,
                       const std::filesystem::path& path) {
  throw std::system_error(static_cast<int>(code), std::system_category(),
                          operation_text(operation, path));
}

[[noreturn]] void close_and_fail(HANDLE handle, std::string_view operation,
                                 const std::filesystem::path& path) {
  const DWORD code = GetLastError();
  CloseHandle(handle);
  fail(code, operation, path);
}

// The handle as a C file; the file owns the handle from then on.
File file_of(HANDLE handle, int flags, const char* mode, std::string_view operation,
             const std::filesystem::path& path) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) close_and_fail(handle, operation, path);
  std::FILE* file = _fdopen(fd, mode);
  if (!file) {
    _close(fd);
    fail(ERROR_INVALID_HANDLE, operation, path);
  }
  return File(file);
}

// Every share mode: N.I.N.A. goes on writing the log that a run reads.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::string_view line_break() { return "\r\n"; }

std::optional<std::string> environment(const char* name) {
  std::wstring wide_name = to_wide(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(size);
  return to_utf8(value);
}

std::filesystem::path home_folder() {
  if (auto profile = environment("USERPROFILE"); profile && !profile->empty()) {
    return path_from_text(*profile);
  }
  return std::filesystem::path(L"C:\\");
}

std::filesystem::path executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

bool has_standard_output() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool is_terminal(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) throw std::runtime_error("read the command line");
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void write_text(std::FILE* stream, std::string_view text) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    // A file or a pipe receives the UTF-8 bytes.
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);
  const std::wstring wide = to_wide(text);
  DWORD written = 0;
  WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

namespace {

using ThreadExitCalls = std::vector<std::pair<void (*)(void*), void*>>;

// Windows calls a fiber-local slot's callback with the slot's value when a
// thread ends; the value is the thread's own list, so nothing depends on
// the compiler's thread-local storage, which may be gone by then.
void CALLBACK run_thread_exit_calls(void* list) {
  if (list == nullptr) return;
  auto* calls = static_cast<ThreadExitCalls*>(list);
  for (auto [release, value] : *calls) release(value);
  delete calls;
}

}  // namespace

void at_thread_exit(void (*release)(void*), void* value) {
  static const DWORD slot = FlsAlloc(run_thread_exit_calls);
  if (slot == FLS_OUT_OF_INDEXES) throw std::runtime_error("allocate a fiber-local slot");
  auto* calls = static_cast<ThreadExitCalls*>(FlsGetValue(slot));
  if (calls == nullptr) {
    calls = new ThreadExitCalls;
    FlsSetValue(slot, calls);
  }
  calls->emplace_back(release, value);
}

std::tm local_time(std::time_t t) {
  std::tm result{};
  localtime_s(&result, &t);
  return result;
}

int64_t process_id() { return static_cast<int64_t>(GetCurrentProcessId()); }

File open_regular_file(const std::filesystem::path& path, std::string_view operation) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail(GetLastError(), operation, path);
  // Pipes and devices (CON, NUL, COM1) open like files but never end or wait.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    throw_not_regular_file(path, operation);
  }
  return file_of(handle, _O_RDONLY, "rb", operation, path);
}

File create_new_file(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return nullptr;
    fail(code, "create", path);
  }
  return file_of(handle, _O_WRONLY, "wb", "create", path);
}

bool seek_file(std::FILE* file, int64_t offset, SeekFrom from) {
  const int origin = from == SeekFrom::current ? SEEK_CUR : from == SeekFrom::end ? SEEK_END : SEEK_SET;
  return _fseeki64(file, offset, origin) == 0;
}

int64_t file_position(std::FILE* file) { return _ftelli64(file); }

namespace {

// Opens `path` with `access` (creating it when missing) as a file the
// program writes as its own: a link there is refused, not followed, and so
// is a file with further names, which may be a log or any other file of
// the user's.
HANDLE open_own_file(const std::filesystem::path& path, DWORD access,
                     std::string_view operation) {
  HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail(GetLastError(), operation, path);
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    throw_not_regular_file(path, operation);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    throw_not_own_file(path, operation);
  }
  return handle;
}

}  // namespace

File open_own_file_to_append(const std::filesystem::path& path, std::string_view operation) {
  // With FILE_APPEND_DATA but no FILE_WRITE_DATA, every write goes to the end.
  HANDLE handle = open_own_file(path, FILE_APPEND_DATA | SYNCHRONIZE, operation);
  return file_of(handle, _O_WRONLY | _O_APPEND, "ab", operation, path);
}

File try_lock_file(const std::filesystem::path& path, std::string_view holder) {
  HANDLE handle = open_own_file(path, GENERIC_READ | GENERIC_WRITE, "open lock file");
  // One byte far beyond the content is locked, so that the holder's text
  // stays readable for the run that is refused.
  OVERLAPPED far_byte{};
  far_byte.Offset = MAXDWORD;
  far_byte.OffsetHigh = MAXDWORD >> 1;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &far_byte)) {
    if (GetLastError() == ERROR_LOCK_VIOLATION) {
      CloseHandle(handle);
      return nullptr;
    }
    close_and_fail(handle, "lock", path);
  }
  DWORD written = 0;
  if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(handle) ||
      !WriteFile(handle, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr) ||
      written != holder.size()) {
    close_and_fail(handle, "write lock file", path);
  }
  return file_of(handle, _O_RDWR, "r+b", "open lock file", path);
}

void release_lock_file(File lock) {
  // Only the holder's name stays behind on failure; the lock ends with the close.
  if (lock) _chsize_s(_fileno(lock.get()), 0);
}

std::string path_text(const std::filesystem::path& path) { return to_utf8(path.wstring()); }

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(to_wide(text));
}

namespace {

// CNG's algorithm providers are opened once and kept: opening one is the
// expensive step, and an open provider may be used from any thread.
BCRYPT_ALG_HANDLE digest_provider(DigestKind kind) {
  static const BCRYPT_ALG_HANDLE sha1 = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    return BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0) >= 0
               ? handle
               : nullptr;
  }();
  static const BCRYPT_ALG_HANDLE sha256 = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    return BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0
               ? handle
               : nullptr;
  }();
  return kind == DigestKind::sha1 ? sha1 : sha256;
}

}  // namespace

std::string digest_hex(DigestKind kind, std::string_view bytes) {
  unsigned char digest[32];
  const ULONG length = kind == DigestKind::sha1 ? 20 : 32;
  BCRYPT_ALG_HANDLE provider = digest_provider(kind);
  if (provider == nullptr || bytes.size() > std::numeric_limits<ULONG>::max() ||
      BCryptHash(provider, nullptr, 0,
                 reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                 static_cast<ULONG>(bytes.size()), digest, length) < 0) {
    throw std::runtime_error("compute a digest with Windows CNG");
  }
  return hex_text(digest, length);
}

void release_free_memory() { _heapmin(); }

// The Windows heap is shared by all threads already.
void share_allocator_pools() {}

}  // namespace kessalo::platform
