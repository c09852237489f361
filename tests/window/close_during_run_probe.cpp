// Closes the real window while a report run goes on, as a user would, and
// lets the program end on its own: run_window must end the process with
// status 0 without waiting for the worker or crashing under it. A crash, a
// hang (CTest's timeout) or a window that returns normally fails the test.
//
// Usage: window_close_probe FOLDER (the log tree is made there once).
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include "window/settings.h"
#include "test_support.h"
#include "window/reporter_gui.h"
#include "window/window_entry.h"

namespace {

// Enough log text that the worker is still scanning when the process ends:
// a run of these takes seconds, longer than hiding a window takes anywhere
// (Wine without a window manager waits two seconds for it).
constexpr int kLogs = 3;
constexpr int kLinesPerLog = 200000;

void write_log_tree(const std::filesystem::path& root) {
  std::string text;
  for (int i = 0; i < kLinesPerLog; ++i) {
    text += "2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n";
  }
  for (int i = 0; i < kLogs; ++i) {
    const auto log = root / "NINA" / "Logs" /
                     ("2024011" + std::to_string(i) + "-210344-3.0.0.1234.5678-202401.log");
    if (!std::filesystem::exists(log)) kessalo::testing::write_file(log, text);
  }
}

void start_and_close() {
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = dynamic_cast<kessalo::ReporterGui*>(widget);
      if (!window) continue;
      window->findChild<QPushButton*>("scan")->click();
      std::printf("closing during a run: %s\n", window->run_in_progress() ? "yes" : "no");
      std::fflush(stdout);
      window->close();
    }
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_and_close)

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  write_log_tree(folder / "logs");
  qputenv("APPDATA", QByteArray::fromStdString((folder / "appdata").string()));
  qputenv("LOCALAPPDATA", QByteArray::fromStdString((folder / "localappdata").string()));
  kessalo::save_window_settings(
      {"en", (folder / "logs").string(), (folder / "site").string(), true});
  kessalo::run_window();
  std::printf("the window returned instead of ending the process\n");
  return 1;
}
