// The few facts that differ between operating systems. Callers never test
// the operating system themselves; the build picks platform_posix.cpp or
// platform_win32.cpp.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// Local broken-down time of `t` (thread-safe).
std::tm local_time(std::time_t t);

// Hands memory the program has freed back to the system where the C
// library keeps it for reuse; the site writer calls it after each log's
// pages, since each log's rows are large and freed at once.
void release_free_memory();
// Lets the threads of a run share at most two pools of the C library's
// allocator instead of one each, so that memory one thread freed can serve
// another; called before a run starts its threads.
void share_allocator_pools();

// A path as UTF-8 text, in the platform's native form.
std::string path_text(const std::filesystem::path& path);
// A UTF-8 text as a path.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace kessalo::platform
