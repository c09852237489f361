// Helpers shared by the tests: a scoped temporary folder, file writing,
// environment variables and running the built executable. Starting a
// process and setting variables differ between systems
// (test_process_posix.cpp, test_process_win32.cpp); the tests do not.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The value of an environment variable (UTF-8), or nothing when it is unset.
std::optional<std::string> environment_variable(const char* name);
// Sets `name` to `value` (UTF-8), or unsets it given nothing, for this
// process and the children it starts.
void set_environment_variable(const char* name, const std::optional<std::string>& value);
// The variable that names the user's home folder: USERPROFILE on Windows,
// HOME elsewhere.
const char* home_variable();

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
// set by the tests' main) with `args`, capturing its output. `env` holds
// extra NAME=value settings, replacing inherited ones of the same name.
// Arguments and settings are UTF-8 on every system.
RunResult run_kessalo(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

// How a KessaloProcess starts beyond its arguments and environment. The
// options are POSIX facilities; on Windows a process that asks for any of
// them fails to start (its tests are not built there).
struct ChildOptions {
  // The largest file the child may write (RLIMIT_FSIZE). SIGXFSZ is ignored
  // in the child, so a write past the limit fails with EFBIG as on a full
  // disk instead of killing it.
  std::optional<uint64_t> file_size_limit;
  // User and group the child runs as; REQUIRES: the test runs as root.
  std::optional<unsigned> user;
  std::optional<unsigned> group;
  // Standard output goes to this descriptor instead of a file the test can
  // read through out().
  std::optional<int> stdout_fd;
  // Standard error goes to this descriptor (a terminal, say) instead of the
  // file whose text wait() returns.
  std::optional<int> stderr_fd;
};

// The built kessalo running as a child process (fork and exec, or
// CreateProcessW on Windows). Standard output and error go to temporary
// files that can be read while it runs. A child still running when the
// object goes away is killed and reaped.
class KessaloProcess {
 public:
  KessaloProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const ChildOptions& options = {});
  ~KessaloProcess();
  KessaloProcess(const KessaloProcess&) = delete;
  KessaloProcess& operator=(const KessaloProcess&) = delete;

  int pid() const { return pid_; }
  // Standard output so far.
  std::string out() const;
  // Polls `done` until it holds (true), or until the child has ended or
  // `timeout` has passed without it holding (false).
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::seconds timeout = std::chrono::seconds(300));
  // False once the child has ended.
  bool running() { return !reap(/*block=*/false); }
  // Sends SIGKILL (ends the process on Windows); wait() then reports
  // status 128 + 9.
  void kill();
  // Waits for the child to end; the status is 128 + the signal when a
  // signal ended it. Only the first call waits.
  RunResult wait();
  // The child's peak resident memory in KiB, known after wait().
  long peak_memory_kib() const { return peak_memory_kib_; }

 private:
  // Collects the child's end once it has ended, waiting for it when `block`.
  bool reap(bool block);

  int pid_ = -1;
  // POSIX: unlinked files open for reading.
  int out_fd_ = -1;
  int err_fd_ = -1;
  // Windows: the process and the files its output goes to.
  void* process_ = nullptr;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
  std::optional<RunResult> result_;
  long peak_memory_kib_ = 0;
};

// Polls `done` until it holds or `timeout` passes; returns the last answer.
bool poll_until(const std::function<bool()>& done,
                std::chrono::seconds timeout = std::chrono::seconds(300));

// A chain of folders below `parent` whose full path is longer than the
// system lets anyone open, root included: a folder that exists and cannot be
// read, every time. Made and removed through descriptors, since its path
// cannot be used. POSIX only (its tests are not built on Windows).
class UnreadableFolder {
 public:
  explicit UnreadableFolder(const std::filesystem::path& parent);
  ~UnreadableFolder();
  UnreadableFolder(const UnreadableFolder&) = delete;
  UnreadableFolder& operator=(const UnreadableFolder&) = delete;

 private:
  std::filesystem::path parent_;
};

// Every regular file below `folder`, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);

}  // namespace kessalo::testing
