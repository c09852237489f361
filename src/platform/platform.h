// The few facts that differ between operating systems. Callers never test
// the operating system themselves; the build picks platform_posix.cpp or
// platform_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kessalo::platform {

// The line break of text files this program writes: CR LF on Windows,
// LF elsewhere.
std::string_view line_break();

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> environment(const char* name);

// The user's home folder (USERPROFILE on Windows, HOME elsewhere).
std::filesystem::path home_folder();

// The running executable's full path with links resolved.
std::filesystem::path executable_path();

// True when the process has a standard output to print to (a program
// started from a desktop shortcut on Windows has none).
bool has_standard_output();

// True when `stream` (stdout or stderr) is a terminal or a console window a
// person watches, false for a file, a pipe or nothing at all.
bool is_terminal(std::FILE* stream);

// The program's arguments without the program name, as UTF-8 texts. On
// Windows they are read from the wide command line, since `argv` holds them
// in the ANSI code page, which cannot hold every name of a folder.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Writes UTF-8 text to `stream` (stdout or stderr) as it is, or, where the
// stream is a Windows console, as wide characters so that the console shows
// every character whatever its code page.
void write_text(std::FILE* stream, std::string_view text);

// Calls `release(value)` when the calling thread ends (for the main thread
// perhaps never). For per-thread caches: a thread_local object with a
// destructor is unsafe under MinGW-w64, whose emulated thread-local storage
// frees a thread's storage before such destructors run on it.
void at_thread_exit(void (*release)(void*), void* value);

// Local broken-down time of `t` (thread-safe).
std::tm local_time(std::time_t t);

// Hands memory the program has freed back to the system where the C
// library keeps it for reuse; the run calls it between its stages, when
// much has been freed at once.
void release_free_memory();
// Lets the threads of a run share at most two pools of the C library's
// allocator instead of one each, so that memory one thread freed can serve
// another; called before a run starts its threads.
void share_allocator_pools();

// The running process's id, as the system shows it.
int64_t process_id();

// --- Files the program opens itself ------------------------------------------

struct FileCloser {
  void operator()(std::FILE* file) const;
};
// An open file in binary mode, closed when it goes away.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading without waiting on it, and refuses anything but a
// regular file: a FIFO, a device such as /dev/zero or a folder would block or
// never end. The check is made on the opened file, so a name swapped between
// a check and the open cannot slip through. Throws std::system_error whose
// message is `operation`, the path and the reason: the system's when it
// cannot be opened, "not a regular file" otherwise.
File open_regular_file(const std::filesystem::path& path, std::string_view operation = "open");

// Creates the file `path` for writing, only when nothing at all exists under
// that name; a link there is never followed. Returns nothing when the name
// is taken; throws std::system_error naming the path for any other failure.
File create_new_file(const std::filesystem::path& path);

// Opens `path` for appending, creating it when missing, as a file the
// program writes as its own. Throws std::system_error naming `operation`
// and the path when it cannot be opened, and without writing anything when
// it is a link, has further names (it may stand for another file) or is
// not a regular file.
File open_own_file_to_append(const std::filesystem::path& path, std::string_view operation);

// Where a seek counts from.
enum class SeekFrom { start, current, end };
// Moves the read position of `file` to `offset` bytes from `from`, also
// beyond 2 GiB. False on failure.
bool seek_file(std::FILE* file, int64_t offset, SeekFrom from = SeekFrom::start);
// The read position of `file` in bytes from its start, also beyond 2 GiB;
// -1 on failure.
int64_t file_position(std::FILE* file);

// Takes an exclusive lock on the file `path` without waiting (creating the
// file when missing, never following a link there) and then writes `holder`
// into it as its whole content. The lock lasts while the returned file is
// open and ends with the process, however that ends, so a killed process
// never leaves it behind. Returns nothing when another holder has the lock,
// also one in this process; throws std::system_error naming the path when
// the file cannot be opened or written, and without writing anything when
// it is a link or has further names (it may stand for another file).
File try_lock_file(const std::filesystem::path& path, std::string_view holder);
// Empties the file of try_lock_file, so that it names no holder, and closes
// it, which ends the lock. Failures are ignored: the lock ends either way.
void release_lock_file(File lock);

// A path as UTF-8 text, in the platform's native form.
std::string path_text(const std::filesystem::path& path);
// A UTF-8 text as a path.
std::filesystem::path path_from_text(std::string_view text);

// The digests the program names files by.
enum class DigestKind { sha1, sha256 };
// The digest of `bytes` as lower-case hexadecimal text. The system's own
// implementation does the work (libcrypto here, CNG on Windows); throws
// std::runtime_error when it fails.
std::string digest_hex(DigestKind kind, std::string_view bytes);

}  // namespace kessalo::platform
