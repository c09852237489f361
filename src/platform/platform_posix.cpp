#include "platform/platform.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>
#include <pwd.h>
#include <sys/stat.h>

namespace kessalo::platform {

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

std::tm local_time(std::time_t t) {
  std::tm result{};
  localtime_r(&t, &result);
  return result;
}

// Paths on POSIX systems are byte strings; this program treats them as UTF-8.
std::string path_text(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::string(text));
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
