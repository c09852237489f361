// The desktop window: the user picks the language, the search folder, the
// subfolder choice and the output folder, starts a report run, watches its
// progress lines and a bar of how far it is, and opens the finished report
// in the browser. The run goes
// on a worker thread that changes the window only by posting to its event
// loop. Qt stays inside src/window; the entry reaches the window through
// window_entry.h.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <QString>
#include <QWidget>

#include "base/stage_progress.h"
#include "window/window_text.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QUrl;

namespace kessalo {

// What the window asks of the desktop. system_desktop() gives Qt's modal
// message boxes, its folder chooser and the desktop's URL opener; tests
// answer and observe in their place.
struct DesktopServices {
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_error;
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_warning;
  // The folder the user picked, starting in `start`; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& title, const QString& start)>
      choose_folder;
  // Hands a file URL to the default web browser.
  std::function<void(const QUrl& url)> open_url;
};

DesktopServices system_desktop();

class ReporterGui : public QWidget {
 public:
  // Loads the settings, builds the window in the stored language and writes
  // the settings back. REQUIRES: a QApplication exists.
  explicit ReporterGui(DesktopServices desktop = system_desktop());
  ~ReporterGui() override;

  // Shows the window and runs the event loop until the window is closed,
  // even while a run goes on.
  void run();

  // True from the start of a run until its outcome has reached the window.
  bool run_in_progress() const { return running_; }

 private:
  QString tr(TextKey key) const;
  void _build_layout();
  void _apply_language();
  void _save_settings();
  void _refresh_open_button();
  void _choose_root();
  void _choose_output();
  void _start_scan();
  void _work(std::filesystem::path root, std::filesystem::path out, bool include_subfolders);
  void _post(std::function<void()> change);
  void _progress(const QString& line);
  void _show_stage(const StageProgress& progress);
  void _finish_run(std::optional<std::filesystem::path> report);
  void _open_report();

  DesktopServices desktop_;
  std::string lang_;
  std::optional<std::filesystem::path> last_report_;
  bool running_ = false;
  std::thread worker_;

  QLabel* language_label_;
  QComboBox* language_list_;
  QLabel* root_label_;
  QLineEdit* root_field_;
  QPushButton* choose_root_button_;
  QCheckBox* subfolders_box_;
  QLabel* output_label_;
  QLineEdit* out_field_;
  QPushButton* choose_output_button_;
  QPushButton* scan_button_;
  QPushButton* open_button_;
  QLabel* status_line_;
  QProgressBar* progress_bar_;
  QTreeWidget* progress_list_;
  // The last stage shown, so that a language switch can relabel the bar.
  std::optional<StageProgress> shown_stage_;
};

}  // namespace kessalo
