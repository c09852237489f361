// Starting the built program and setting variables on Windows:
// CreateProcessW with a wide command line and environment, the output in
// temporary files that the test reads through handles of its own.
#include "test_support.h"

#include <windows.h>
#include <psapi.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kessalo::testing {

namespace {

// The first call, given no buffer, returns the size in UTF-16 units and the second fills a string
// of that size. The length is passed explicitly, so no terminator is counted. Empty text returns
// early because the conversion treats a length of 0 as an error.
std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The reverse of to_wide, with the same measure-then-fill pair of calls. The two trailing null
// arguments are required for CP_UTF8, which accepts no default character.
std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged:
// backslashes double only before a quote or the closing quote.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // For a\"b the count is 1 at the quote, so 2 * 1 + 1 = 3 backslashes go out before it: two
    // stand for the one in the argument and the third escapes the quote. In C:\x the backslash
    // precedes an ordinary letter and is written once.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The environment block of a child: ours, with `env` replacing settings of
// the same name (names compared without regard to case, as Windows does).
std::wstring child_environment(const std::vector<std::string>& env) {
  // The search for "=" starts at index 1, so "=C:=C:\work" yields "=C:" and "Path=x" yields
  // "PATH". Both sides of the comparison below go through this, which makes it blind to case.
  auto name_of = [](std::wstring_view setting) {
    // A leading "=" belongs to the name (the per-drive folders "=C:=...").
    std::wstring name(setting.substr(0, setting.find(L'=', 1)));
    for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
    return name;
  };
  std::vector<std::wstring> settings;
  for (const std::string& setting : env) settings.push_back(to_wide(setting));
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  // The inherited block is a run of null-terminated strings ended by an empty one, so each step
  // skips the text and its terminator and the loop stops at a null character.
  for (const wchar_t* e = inherited; *e; e += wcslen(e) + 1) {
    const std::wstring_view setting(e);
    bool replaced = false;
    for (const std::wstring& own : settings) replaced = replaced || name_of(own) == name_of(setting);
    if (!replaced) block.append(setting).push_back(L'\0');
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::wstring& own : settings) block.append(own).push_back(L'\0');
  // The additional null marks the end of the block; CreateProcessW reads settings until it meets
  // it.
  block.push_back(L'\0');
  return block;
}

// A new file for a child's output that the child inherits.
HANDLE output_file(const std::filesystem::path& path) {
  // TRUE makes the handle inheritable, without which the child could not write through it. The
  // sharing flags below let the test open the file for reading while the child still holds it.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path.string());
  return file;
}

std::filesystem::path unique_output_path(std::string_view kind) {
  // Seeded once per process and then advanced by each call, so the output and error files of one
  // child, and those of several children, get different names.
  static std::mt19937_64 random{std::random_device{}()};
  return std::filesystem::temp_directory_path() /
         ("kessalo-" + std::string(kind) + "-" + std::to_string(random()) + ".txt");
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = to_wide(name);
  // With no buffer the call returns the size including the terminator, and 0 for an unset
  // variable. A variable set to the empty text gives 1, so it comes back as an empty string and
  // not as nothing.
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The second call returns the length without the terminator: for "de" the sizes are 3 and then
  // 2, and the resize drops the spare character.
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  return to_utf8(value);
}

// _wputenv_s changes the C library's copy, which getenv reads, and the
// process's own, which GetEnvironmentVariableW and children read; an empty
// value removes the variable from both.
void set_environment_variable(const char* name, const std::optional<std::string>& value) {
  _wputenv_s(to_wide(name).c_str(), value ? to_wide(*value).c_str() : L"");
  // The call above has just removed the variable, so an empty value is put back in the process's
  // own copy. Children and environment_variable then see it as set and empty, while getenv sees it
  // as unset.
  if (value && value->empty()) SetEnvironmentVariableW(to_wide(name).c_str(), L"");
}

const char* home_variable() { return "USERPROFILE"; }

KessaloProcess::KessaloProcess(const std::vector<std::string>& args,
                               const std::vector<std::string>& env, const ChildOptions& options) {
  // Checked before any file or handle is created, so a refusal leaves nothing behind.
  if (options.file_size_limit || options.user || options.group || options.stdout_fd ||
      options.stderr_fd) {
    throw std::runtime_error("ChildOptions are POSIX facilities");
  }
  const auto executable = environment_variable("KESSALO_EXECUTABLE");
  if (!executable) throw std::runtime_error("KESSALO_EXECUTABLE is not set");
  const std::wstring program = to_wide(*executable);
  std::wstring line;
  // The program's own path comes first because the child takes the first item of the line as
  // argv[0].
  append_quoted(line, program);
  for (const std::string& argument : args) {
    line += L' ';
    append_quoted(line, to_wide(argument));
  }
  std::wstring environment = child_environment(env);

  out_path_ = unique_output_path("out");
  err_path_ = unique_output_path("err");
  HANDLE out = output_file(out_path_);
  HANDLE err = output_file(err_path_);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Standard input is the null device, so a child that reads it meets the end of input at once
  // instead of waiting for the test's console.
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable line.data(). Handle
  // inheritance must be TRUE for the three standard handles to reach the child, and the Unicode
  // flag says that the environment block is wide.
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                     &startup, &info);
  // The child holds its own inherited copies, so this side's handles are closed whether or not the
  // start succeeded.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + *executable);
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = static_cast<int>(info.dwProcessId);
}

KessaloProcess::~KessaloProcess() {
  if (!result_) {
    // TerminateProcess returns before the process is gone, so wait() follows before the handle is
    // closed and the output files are removed.
    kill();
    wait();
  }
  CloseHandle(static_cast<HANDLE>(process_));
  std::error_code ignored;
  std::filesystem::remove(out_path_, ignored);
  std::filesystem::remove(err_path_, ignored);
}

std::string KessaloProcess::out() const { return read_whole(out_path_); }

// The first call that finds the child ended fills result_, and later calls return true without
// touching the process. Exit code, peak memory and both outputs are taken after the wait succeeds,
// so the texts hold what the child wrote up to its end.
bool KessaloProcess::reap(bool block) {
  if (result_) return true;
  HANDLE process = static_cast<HANDLE>(process_);
  if (WaitForSingleObject(process, block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(process, &memory, sizeof memory)) {
    peak_memory_kib_ = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  result_ = RunResult{static_cast<int>(code), read_whole(out_path_), read_whole(err_path_)};
  return true;
}

bool KessaloProcess::wait_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  poll_until([&] { return done() || reap(/*block=*/false); }, timeout);
  // Asked once more because the child may have met the condition between the last look at done and
  // its end.
  return done();
}

void KessaloProcess::kill() {
  // The exit code 137 given here is what reap() later reads back as the status. A child already
  // collected is left alone.
  if (!result_) TerminateProcess(static_cast<HANDLE>(process_), 128 + 9);
}

RunResult KessaloProcess::wait() {
  reap(/*block=*/true);
  return *result_;
}

}  // namespace kessalo::testing
