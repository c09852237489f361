#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kessalo::testing {

ScopedTempDir::ScopedTempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("kessalo-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

namespace {

void set_environment(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  set_environment(name_, value);
}

ScopedEnv::~ScopedEnv() { set_environment(name_, old_); }

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> RunResult::out_lines() const {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

namespace {

std::string read_all(int fd) {
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  return out;
}

// The environment of a child: ours, with `env` replacing settings of the
// same name.
std::vector<std::string> child_environment(const std::vector<std::string>& env) {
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

RunResult run_kessalo(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const char* executable = std::getenv("KESSALO_EXECUTABLE");
  if (!executable) throw std::runtime_error("KESSALO_EXECUTABLE is not set");
  std::vector<std::string> argv_text{executable};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Output goes to temporary files so that a chatty child never blocks on a
  // full pipe while we wait for it.
  char out_name[] = "/tmp/kessalo-out-XXXXXX";
  char err_name[] = "/tmp/kessalo-err-XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  RunResult result;
  if (posix_spawn(&pid, executable, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  result.out = read_all(out_fd);
  result.err = read_all(err_fd);
  close(out_fd);
  close(err_fd);
  unlink(out_name);
  unlink(err_name);
  return result;
}

}  // namespace kessalo::testing

namespace kessalo::testing {

namespace {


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
  unlink(name);
  return fd;
}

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
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> argv = pointers_to(argv_text);
  std::vector<char*> envp = pointers_to(env_text);
  out_fd_ = anonymous_file();
  err_fd_ = anonymous_file();
  const int out_target = options.stdout_fd.value_or(out_fd_);

  // Only async-signal-safe calls between fork and exec: the tests may run
  // threads of their own.
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_target, 1) < 0 || dup2(err_fd_, 2) < 0) {
      _exit(127);
    }
    if (options.file_size_limit) {
      struct sigaction ignore{};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGXFSZ, &ignore, nullptr);
      struct rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.group && (setgroups(0, nullptr) != 0 || setgid(*options.group) != 0)) _exit(127);
    if (options.user && setuid(*options.user) != 0) _exit(127);
    execve(executable, argv.data(), envp.data());
    _exit(127);
  }
}

KessaloProcess::~KessaloProcess() {
  if (!result_) {
    kill();
    wait();
  }
  close(out_fd_);
  close(err_fd_);
}

std::string KessaloProcess::out() const { return read_from_start(out_fd_); }

bool KessaloProcess::reap(int options) {
  if (result_) return true;
  int status = 0;
  struct rusage usage{};
  if (wait4(pid_, &status, options, &usage) != pid_) return false;
  peak_memory_kib_ = usage.ru_maxrss;
  result_ = RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                      read_from_start(out_fd_), read_from_start(err_fd_)};
  return true;
}

bool KessaloProcess::wait_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  poll_until([&] { return done() || reap(WNOHANG); }, timeout);
  return done();
}

void KessaloProcess::kill() {
  if (!result_) ::kill(pid_, SIGKILL);
}

RunResult KessaloProcess::wait() {
  reap(0);
  return *result_;
}

bool poll_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

namespace {

constexpr int kUnreadableLevels = 24;

const std::string& unreadable_level_name() {
  static const std::string name(200, 'd');
  return name;
}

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

std::vector<std::string> files_below(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;  // a file may go while the run writes
    if (it->is_regular_file(type_error)) {
      files.push_back(it->path().lexically_relative(folder).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kessalo::testing
