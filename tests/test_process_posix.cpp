// Starting the built program and setting variables on POSIX systems:
// fork and exec with the child's limits and user set in between.
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kessalo::testing {

// Keeps an unset variable apart from an empty one: the first gives nullopt, the second an empty
// string.
std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// No value removes the variable, while an empty string sets it to empty. The 1 makes setenv
// overwrite an existing setting.
void set_environment_variable(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

const char* home_variable() { return "HOME"; }

namespace {

// The environment of a child: ours, with `env` replacing settings of the
// same name.
std::vector<std::string> child_environment(const std::vector<std::string>& env) {
  // A setting without "=" is its own name, because find then returns npos and substr takes the
  // whole text.
  auto name_of = [](std::string_view setting) { return setting.substr(0, setting.find('=')); };
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view inherited(*e);
    bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& setting) {
      return name_of(setting) == name_of(inherited);
    });
    if (!replaced) env_text.emplace_back(inherited);
  }
  env_text.insert(env_text.end(), env.begin(), env.end());
  return env_text;
}

}  // namespace

}  // namespace kessalo::testing

namespace kessalo::testing {

namespace {

// Builds the null-terminated array that execve expects. The pointers borrow from the strings, so
// the vector must outlive the result and stay unchanged.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An unlinked temporary file, open for reading and writing.
int anonymous_file() {
  char name[] = "/tmp/kessalo-child-XXXXXX";
  int fd = mkostemp(name, O_CLOEXEC);  // other children must not hold it
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  // The file lives on until the last descriptor to it is closed, so nothing is left behind even if
  // a test crashes.
  unlink(name);
  return fd;
}

// pread leaves the file offset alone. The child shares that offset through its duplicated
// descriptor, so seeking here would move the place where it writes next. This allows reading while
// the child still runs.
std::string read_from_start(int fd) {
  std::string text;
  char buffer[65536];
  off_t offset = 0;
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n) {
    text.append(buffer, size_t(n));
  }
  return text;
}

}  // namespace

KessaloProcess::KessaloProcess(const std::vector<std::string>& args,
                               const std::vector<std::string>& env, const ChildOptions& options) {
  const char* executable = std::getenv("KESSALO_EXECUTABLE");
  if (!executable) throw std::runtime_error("KESSALO_EXECUTABLE is not set");
  std::vector<std::string> argv_text{executable};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // The argument and environment arrays are built before the fork because building them allocates
  // memory, which the child must not do.
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> argv = pointers_to(argv_text);
  std::vector<char*> envp = pointers_to(env_text);
  out_fd_ = anonymous_file();
  err_fd_ = anonymous_file();
  // When a test passes its own descriptor, the output goes there and the temporary file stays
  // empty.
  const int out_target = options.stdout_fd.value_or(out_fd_);
  const int err_target = options.stderr_fd.value_or(err_fd_);

  // Only async-signal-safe calls between fork and exec: the tests may run
  // threads of their own.
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_target, 1) < 0 || dup2(err_target, 2) < 0) {
      _exit(127);
    }
    if (options.file_size_limit) {
      // With the signal ignored, a write beyond the limit fails with an error instead of killing
      // the child. An ignored signal stays ignored across execve.
      struct sigaction ignore{};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGXFSZ, &ignore, nullptr);
      struct rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // The groups must change before the user, because after setuid to an ordinary user the process
    // may no longer change them.
    if (options.group && (setgroups(0, nullptr) != 0 || setgid(*options.group) != 0)) _exit(127);
    if (options.user && setuid(*options.user) != 0) _exit(127);
    execve(executable, argv.data(), envp.data());
    // Reached only if execve fails; the parent then sees exit code 127.
    _exit(127);
  }
}

// A child still running is killed and then waited for, so that no process or zombie outlives the
// object.
KessaloProcess::~KessaloProcess() {
  if (!result_) {
    kill();
    wait();
  }
  close(out_fd_);
  close(err_fd_);
}

std::string KessaloProcess::out() const { return read_from_start(out_fd_); }

// Collects the child's end at most once and keeps the result, so later calls return at once.
// Without blocking, wait4 returns 0 while the child runs, which gives false. A death by signal
// becomes 128 plus its number, so SIGKILL, 9, gives 137.
bool KessaloProcess::reap(bool block) {
  if (result_) return true;
  int status = 0;
  struct rusage usage{};
  if (wait4(pid_, &status, block ? 0 : WNOHANG, &usage) != pid_) return false;
  peak_memory_kib_ = usage.ru_maxrss;
  result_ = RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                      read_from_start(out_fd_), read_from_start(err_fd_)};
  return true;
}

// Polling also stops when the child ends, so a crash does not use up the timeout. The condition is
// asked again at the end, since the child may have ended without meeting it.
bool KessaloProcess::wait_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  poll_until([&] { return done() || reap(/*block=*/false); }, timeout);
  return done();
}

void KessaloProcess::kill() {
  // After reaping, the system may give the same process number to another process, which must not
  // be hit.
  if (!result_) ::kill(pid_, SIGKILL);
}

RunResult KessaloProcess::wait() {
  reap(/*block=*/true);
  return *result_;
}

namespace {

// 24 levels of 200 characters and a slash make 4824 characters, more than the 4096 Linux allows in
// a path, while each single name stays under the usual limit of 255.
constexpr int kUnreadableLevels = 24;

const std::string& unreadable_level_name() {
  static const std::string name(200, 'd');
  return name;
}

// Goes down first and removes on the way back, since a folder must be empty to be removed. It
// takes over fd and closes it. A level that cannot be opened ends the descent, so a tree built
// only in part is cleared too.
void remove_levels_below(int fd, int levels) {
  if (fd < 0) return;
  if (levels > 0) {
    const char* name = unreadable_level_name().c_str();
    remove_levels_below(openat(fd, name, O_RDONLY | O_DIRECTORY), levels - 1);
    unlinkat(fd, name, AT_REMOVEDIR);
  }
  close(fd);
}

}  // namespace

UnreadableFolder::UnreadableFolder(const std::filesystem::path& parent) : parent_(parent) {
  const char* name = unreadable_level_name().c_str();
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
  // Each level is created and opened relative to the one above, because the full path would be too
  // long to use. Closing the upper descriptor at each step keeps only one open.
  for (int level = 0; level < kUnreadableLevels && fd >= 0; ++level) {
    mkdirat(fd, name, 0755);
    const int next = openat(fd, name, O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

UnreadableFolder::~UnreadableFolder() {
  remove_levels_below(open(parent_.c_str(), O_RDONLY | O_DIRECTORY), kUnreadableLevels);
}

}  // namespace kessalo::testing
