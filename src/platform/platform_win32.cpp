#include "platform/platform.h"

#include <windows.h>
#include <malloc.h>
#include <io.h>

#include <cstdlib>
#include <vector>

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

std::tm local_time(std::time_t t) {
  std::tm result{};
  localtime_s(&result, &t);
  return result;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8(path.wstring()); }

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(to_wide(text));
}

void release_free_memory() { _heapmin(); }

// The Windows heap is shared by all threads already.
void share_allocator_pools() {}

}  // namespace kessalo::platform
