// Drives the Windows program's window as a person would, from outside:
// starts kessalo.exe without arguments, finds its top-level window by its
// title, presses "Auswertung starten" from the keyboard, waits for the
// report, saves a screenshot of the window and closes it.
//
// Usage: window_drive KESSALO_EXE LOG_FOLDER WORK_FOLDER SCREENSHOT.png
// The settings file in WORK_FOLDER\appdata names LOG_FOLDER as the search
// folder and WORK_FOLDER\report as the output folder, as an earlier use of
// the window would have left them. Exits 0 when the report was written and
// the program ended with status 0 after the window was closed.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "base/version.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int fail(const char* message) {
  std::fprintf(stderr, "window_drive: %s\n", message);
  return 1;
}

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// A JSON string of `path` in Windows form.
std::string json_path(const fs::path& path) {
  std::string text = "\"";
  for (char c : path.lexically_normal().make_preferred().string()) {
    if (c == '\\' || c == '"') text += '\\';
    text += c;
  }
  return text + "\"";
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

void press(WORD key) {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// The window's area on the screen as a PNG file.
bool save_screenshot(HWND window, const fs::path& file) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const bool copied = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                                DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) return false;

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // GDI leaves alpha empty
  return png_image_write_to_file(&image, file.string().c_str(), 0, pixels.data(), 0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: window_drive KESSALO_EXE LOG_FOLDER WORK_FOLDER SCREENSHOT.png");
  const fs::path program = argv[1];
  const fs::path logs = argv[2];
  const fs::path work = argv[3];
  const fs::path screenshot = argv[4];
  fs::remove_all(work);
  const fs::path appdata = work / "appdata";
  const fs::path report = work / "report";
  fs::create_directories(appdata / "Tovimar" / "Kessalo");
  std::ofstream(appdata / "Tovimar" / "Kessalo" / "settings.json")
      << "{\"language\": \"de\", \"root_dir\": " << json_path(logs)
      << ", \"out_dir\": " << json_path(report) << ", \"include_subfolders\": true}\n";

  SetEnvironmentVariableW(L"APPDATA", appdata.wstring().c_str());
  SetEnvironmentVariableW(L"LOCALAPPDATA", (work / "local").wstring().c_str());
  std::wstring command = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return fail("cannot start the program");
  }
  CloseHandle(process.hThread);

  const std::wstring title =
      wide(std::string(kessalo::APP_NAME) + " " + std::string(kessalo::VERSION));
  HWND window = nullptr;
  if (!wait_for([&] { return (window = FindWindowW(nullptr, title.c_str())) != nullptr; },
                std::chrono::seconds(60))) {
    TerminateProcess(process.hProcess, 1);
    return fail("no window with the program's title appeared");
  }
  SetForegroundWindow(window);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The window's focus starts on the language list; six steps on, past
  // both folder fields, their buttons and the check box, is the start button.
  for (int i = 0; i < 6; ++i) press(VK_TAB);
  press(VK_SPACE);

  const bool written = wait_for(
      [&] { return fs::exists(report / "index.html") && fs::exists(report / "en" / "index.html"); },
      std::chrono::seconds(180));
  // The window shows the outcome a moment after the files are written.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (!save_screenshot(window, screenshot)) std::fprintf(stderr, "window_drive: no screenshot\n");
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD status = 1;
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &status);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  if (!written) return fail("the report was not written");
  if (!ended) return fail("the program did not end when its window was closed");
  if (status != 0) return fail("the program ended with a status other than 0");
  std::printf("report written to %s; screenshot %s\n", report.string().c_str(),
              screenshot.string().c_str());
  return 0;
}
