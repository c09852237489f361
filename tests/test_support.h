// Helpers shared by the tests: a scoped temporary folder, file writing and
// running the built executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kessalo::testing {

// A fresh folder below the system's temporary folder, removed with all its
// contents when the object goes out of scope.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Sets (or, given nothing, unsets) an environment variable for the lifetime
// of the object and restores the previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The outcome of running a program.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  // Standard output split into lines (LF, trailing CR removed).
  std::vector<std::string> out_lines() const;
};

// Runs the built kessalo executable (from the KESSALO_EXECUTABLE variable
// set by CTest) with `args`, capturing its output. `env` holds extra
// NAME=value settings, replacing inherited ones of the same name.
RunResult run_kessalo(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

}  // namespace kessalo::testing
