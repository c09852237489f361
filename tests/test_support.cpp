/*
 * Supplies the parts of the test support that need no system-specific code: temporary folders,
 * file access, polling and the one-call run of the program. ScopedEnv reads the old value of a
 * variable before setting the new one and puts it back in its destructor, so nested objects must
 * end in reverse order. run_kessalo waits on a temporary KessaloProcess and returns its result by
 * value, which outlives the process object.
 */
#include "test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kessalo::testing {

ScopedTempDir::ScopedTempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("kessalo-test-" + std::to_string(random()));
    // create_directory returns false for a folder that already exists, so a name in use leads to
    // another attempt and not to a shared folder.
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Gives the owner's rights back first, since a test may have taken them from the folder and it
  // could not be emptied then. The error code keeps the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value)
    : name_(name), old_(environment_variable(name)) {
  set_environment_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_environment_variable(name_, old_); }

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

RunResult run_kessalo(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return KessaloProcess(args, env).wait();
}

bool poll_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The deadline is looked at after done() has failed, so even a timeout of 0 asks at least
    // once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<std::string> files_below(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;  // a file may go while the run writes
    if (it->is_regular_file(type_error)) {
      // generic_string writes forward slashes on Windows too, so tests can compare with the same
      // names everywhere.
      files.push_back(it->path().lexically_relative(folder).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kessalo::testing
