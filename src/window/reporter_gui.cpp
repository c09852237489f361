#include "window/reporter_gui.h"

#include <exception>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <fmt/format.h>

#include "base/text.h"
#include "base/version.h"
#include "run/report_run.h"
#include "window/settings.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString path_qt_text(const std::filesystem::path& path) {
  return qt_text(platform::path_text(path));
}

std::filesystem::path path_of(const QString& text) {
  return platform::path_from_text(text.toStdString());
}

bool exists_quietly(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The grid has no vertical spacing of its own; each cell carries the space
// its widget wants above and below.
QBoxLayout* cell(QWidget* widget, int top, int bottom, Qt::Alignment alignment = {}) {
  auto* box = new QVBoxLayout;
  box->setContentsMargins(0, top, 0, bottom);
  box->setSpacing(0);
  box->addWidget(widget, 0, alignment);
  return box;
}

}  // namespace

DesktopServices system_desktop() {
  return {
      [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::critical(parent, title, text);
      },
      [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
      },
      [](QWidget* parent, const QString& title, const QString& start) {
        return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(parent, title, start));
      },
      [](const QUrl& url) { QDesktopServices::openUrl(url); },
  };
}

ReporterGui::ReporterGui(DesktopServices desktop) : desktop_(std::move(desktop)) {
  const WindowSettings stored =
      load_window_settings(default_root(), default_output());
  lang_ = stored.language;

  language_label_ = new QLabel;
  language_list_ = new QComboBox;
  root_label_ = new QLabel;
  root_field_ = new QLineEdit(qt_text(stored.root_dir));
  choose_root_button_ = new QPushButton;
  subfolders_box_ = new QCheckBox;
  subfolders_box_->setChecked(stored.include_subfolders);
  output_label_ = new QLabel;
  out_field_ = new QLineEdit(qt_text(stored.out_dir));
  choose_output_button_ = new QPushButton;
  scan_button_ = new QPushButton;
  open_button_ = new QPushButton;
  open_button_->setEnabled(false);
  status_line_ = new QLabel;
  progress_bar_ = new QProgressBar;
  progress_list_ = new QTreeWidget;

  // A field has its natural height, at which text placed at its top is
  // where centring would place it. Centring measures the text's bounding
  // box, which some font set-ups report many times too tall (Wine's), and
  // the text then sits above the field, invisible.
  for (QLineEdit* field : {root_field_, out_field_}) field->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  language_list_->addItems({"de", "en"});
  language_list_->setCurrentText(qt_text(lang_));
  language_list_->setMinimumContentsLength(8);
  language_list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  // The bar counts the whole run in thousandths: every stage takes a quarter
  // and moves with its own items (base/stage_progress.h).
  progress_bar_->setRange(0, 1000);
  progress_bar_->setValue(0);
  progress_bar_->setTextVisible(false);

  progress_list_->setColumnCount(1);
  progress_list_->setHeaderLabels({"Log"});
  progress_list_->setRootIsDecorated(false);
  progress_list_->setUniformRowHeights(true);

  // A long report path must not widen the window; the line is cut at the
  // window's edge and can still be selected and copied.
  status_line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The tests find the controls by these names.
  language_label_->setObjectName("language_label");
  language_list_->setObjectName("language");
  root_label_->setObjectName("root_label");
  root_field_->setObjectName("root_dir");
  choose_root_button_->setObjectName("choose_root");
  subfolders_box_->setObjectName("include_subfolders");
  output_label_->setObjectName("output_label");
  out_field_->setObjectName("out_dir");
  choose_output_button_->setObjectName("choose_output");
  scan_button_->setObjectName("scan");
  open_button_->setObjectName("open_report");
  status_line_->setObjectName("status");
  progress_bar_->setObjectName("progress_bar");
  progress_list_->setObjectName("progress");

  resize(820, 520);
  _build_layout();
  // The keyboard walks the controls in reading order, so that a run can be
  // set up and started without the mouse.
  QWidget* const reading_order[] = {language_list_, root_field_,  choose_root_button_,
                                    subfolders_box_, out_field_,  choose_output_button_,
                                    scan_button_,   open_button_, progress_list_};
  for (size_t i = 1; i < std::size(reading_order); ++i) {
    setTabOrder(reading_order[i - 1], reading_order[i]);
  }

  connect(language_list_, &QComboBox::activated, this, [this](int index) {
    lang_ = language_list_->itemText(index).toStdString();
    _apply_language();
  });
  connect(choose_root_button_, &QPushButton::clicked, this, [this] { _choose_root(); });
  connect(choose_output_button_, &QPushButton::clicked, this, [this] { _choose_output(); });
  connect(subfolders_box_, &QCheckBox::toggled, this, [this] { _save_settings(); });
  connect(scan_button_, &QPushButton::clicked, this, [this] { _start_scan(); });
  connect(open_button_, &QPushButton::clicked, this, [this] { _open_report(); });

  _apply_language();
  _refresh_open_button();
}

ReporterGui::~ReporterGui() {
  // The program itself never gets here during a run: run_window ends the
  // process when the window closes while the worker is busy. Anyone else
  // who destroys the window waits for the worker, whose posts are still
  // addressed to this object.
  if (worker_.joinable()) worker_.join();
}

void ReporterGui::run() {
  show();
  QApplication::exec();
}

QString ReporterGui::tr(TextKey key) const {
  return qt_text(clean_text(text_of_key(TEXT, key, lang_ == "en")));
}

void ReporterGui::_build_layout() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(14, 14, 14, 14);
  // The 8 pixels between columns keep the folder buttons off their fields
  // and the two action buttons apart.
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(0);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(9, 1);

  grid->addLayout(cell(language_label_, 0, 0, Qt::AlignLeft), 0, 0);
  grid->addLayout(cell(language_list_, 0, 0, Qt::AlignLeft), 0, 1);
  // The two folder labels span the row: in column 0 alone the longer one
  // would push the language list and the open button far to the right.
  grid->addLayout(cell(root_label_, 14, 4, Qt::AlignLeft), 1, 0, 1, 3);
  grid->addLayout(cell(root_field_, 0, 0), 2, 0, 1, 2);
  grid->addLayout(cell(choose_root_button_, 0, 0), 2, 2);
  grid->addLayout(cell(subfolders_box_, 7, 2, Qt::AlignLeft), 3, 0, 1, 3);
  grid->addLayout(cell(output_label_, 14, 4, Qt::AlignLeft), 4, 0, 1, 3);
  grid->addLayout(cell(out_field_, 0, 0), 5, 0, 1, 2);
  grid->addLayout(cell(choose_output_button_, 0, 0), 5, 2);
  grid->addLayout(cell(scan_button_, 14, 8, Qt::AlignLeft), 6, 0);
  grid->addLayout(cell(open_button_, 14, 8, Qt::AlignLeft), 6, 1);
  grid->addLayout(cell(status_line_, 0, 0), 7, 0, 1, 3);
  grid->addLayout(cell(progress_bar_, 8, 0), 8, 0, 1, 3);
  grid->addLayout(cell(progress_list_, 8, 0), 9, 0, 1, 3);
}

void ReporterGui::_apply_language() {
  setWindowTitle(tr(TextKey::app_title) + ' ' + qt_text(VERSION));
  root_label_->setText(tr(TextKey::root));
  output_label_->setText(tr(TextKey::output));
  language_label_->setText(tr(TextKey::language));
  choose_root_button_->setText(tr(TextKey::choose_root));
  choose_output_button_->setText(tr(TextKey::choose_output));
  subfolders_box_->setText(tr(TextKey::include_subfolders));
  scan_button_->setText(tr(TextKey::scan));
  open_button_->setText(tr(TextKey::open_report));
  // A switch during a run keeps saying that the run goes on.
  status_line_->setText(tr(running_ ? TextKey::running : TextKey::ready));
  if (shown_stage_) _show_stage(*shown_stage_);
  _save_settings();
}

void ReporterGui::_save_settings() {
  const WindowSettings current{lang_, root_field_->text().toStdString(),
                               out_field_->text().toStdString(), subfolders_box_->isChecked()};
  // Remembering the choices is a convenience: when the file cannot be
  // written the window goes on and says so where a user starting from a
  // console will see it.
  try {
    save_window_settings(current);
  } catch (const std::exception& failure) {
    fmt::print(stderr, "kessalo: settings not saved: {}\n", failure.what());
  }
}

void ReporterGui::_refresh_open_button() {
  const QString out = out_field_->text();
  const std::filesystem::path index = path_of(out) / "index.html";
  last_report_.reset();
  if (!out.isEmpty() && exists_quietly(index)) last_report_ = index;
  open_button_->setEnabled(last_report_.has_value());
}

void ReporterGui::_choose_root() {
  const QString picked =
      desktop_.choose_folder(this, tr(TextKey::choose_root), root_field_->text());
  if (picked.isEmpty()) return;
  root_field_->setText(picked);
  _save_settings();
}

void ReporterGui::_choose_output() {
  const QString picked =
      desktop_.choose_folder(this, tr(TextKey::choose_output), out_field_->text());
  if (picked.isEmpty()) return;
  out_field_->setText(picked);
  _save_settings();
  _refresh_open_button();
}

void ReporterGui::_start_scan() {
  const QString root_text = root_field_->text();
  const QString out_text = out_field_->text();
  std::error_code error;
  const std::filesystem::path root =
      root_text.isEmpty() ? std::filesystem::current_path(error) : path_of(root_text);
  if (error || !exists_quietly(root)) {
    desktop_.show_error(this, tr(TextKey::error), tr(TextKey::root_missing));
    return;
  }
  if (out_text.isEmpty()) {
    desktop_.show_error(this, tr(TextKey::error), tr(TextKey::out_missing));
    return;
  }
  _save_settings();

  scan_button_->setEnabled(false);
  subfolders_box_->setEnabled(false);
  open_button_->setEnabled(false);
  status_line_->setText(tr(TextKey::running));
  progress_list_->clear();
  shown_stage_.reset();
  progress_bar_->setValue(0);
  progress_bar_->setTextVisible(false);
  running_ = true;

  // The previous worker has posted its outcome already; joining only
  // collects the finished thread.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread(&ReporterGui::_work, this, root, path_of(out_text),
                        subfolders_box_->isChecked());
}

// Runs on the worker thread. Widgets and the language belong to the
// window's thread, so every change, texts included, is made inside a post.
void ReporterGui::_work(std::filesystem::path root, std::filesystem::path out,
                        bool include_subfolders) {
  const auto progress = [this](std::string_view line) {
    _post([this, text = qt_text(line)] { _progress(text); });
  };
  const auto stage_progress = [this](const StageProgress& stage) {
    _post([this, stage] { _show_stage(stage); });
  };
  try {
    const std::filesystem::path index =
        generate_report(root, out, progress, include_subfolders, /*allow_empty=*/false,
                        /*jobs=*/0, stage_progress);
    _post([this, index] {
      status_line_->setText(tr(TextKey::created) + ' ' + path_qt_text(index));
    });
    _post([this, index] { _finish_run(index); });
  } catch (const NoLogsFoundError&) {
    _post([this, root, include_subfolders] {
      // {subfolders} goes first so that a search folder whose name holds
      // that placeholder stays as it is.
      const QString text =
          tr(TextKey::no_logs)
              .replace("{subfolders}", tr(include_subfolders ? TextKey::yes : TextKey::no))
              .replace("{root}", path_qt_text(root));
      desktop_.show_warning(this, tr(TextKey::info), text);
    });
    _post([this] { status_line_->setText(tr(TextKey::ready)); });
    const std::filesystem::path earlier = out / "index.html";
    _post([this, report = exists_quietly(earlier) ? std::optional(earlier) : std::nullopt] {
      _finish_run(report);
    });
  } catch (const std::exception& failure) {
    _post([this, message = qt_text(failure.what())] {
      desktop_.show_error(this, tr(TextKey::error), message);
    });
    _post([this] { status_line_->setText(tr(TextKey::ready)); });
    _post([this] { _finish_run(std::nullopt); });
  }
}

void ReporterGui::_post(std::function<void()> change) {
  QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void ReporterGui::_progress(const QString& line) {
  progress_list_->addTopLevelItem(new QTreeWidgetItem(QStringList{line}));
}

void ReporterGui::_show_stage(const StageProgress& progress) {
  static constexpr TextKey kLabels[RUN_STAGE_COUNT] = {
      TextKey::stage_scan, TextKey::stage_database, TextKey::stage_analysis_file,
      TextKey::stage_pages};
  shown_stage_ = progress;
  progress_bar_->setValue(static_cast<int>(run_fraction(progress) * 1000));
  // QProgressBar reads % in its format as a placeholder; the labels have none.
  progress_bar_->setFormat(QString("%1 %2 / %3")
                               .arg(tr(kLabels[static_cast<size_t>(progress.stage)]))
                               .arg(progress.done)
                               .arg(progress.total));
  progress_bar_->setTextVisible(true);
}

void ReporterGui::_finish_run(std::optional<std::filesystem::path> report) {
  scan_button_->setEnabled(true);
  subfolders_box_->setEnabled(true);
  if (report) {
    last_report_ = std::move(report);
    open_button_->setEnabled(true);
  }
  running_ = false;
}

void ReporterGui::_open_report() {
  if (!last_report_ || !exists_quietly(*last_report_)) return;
  desktop_.open_url(QUrl::fromLocalFile(path_qt_text(*last_report_)));
}

}  // namespace kessalo
