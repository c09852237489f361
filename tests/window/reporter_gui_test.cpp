// Drives the real window under the offscreen platform: its texts in both
// languages, the settings it saves, the checks before a run, the outcomes
// of real report runs on small log trees, the folder buttons and the open
// button. Message boxes, the folder chooser and the browser are answered
// and observed through DesktopServices.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include "platform/platform.h"
#include "run/report_run.h"
#include "window/settings_file.h"
#include "test_support.h"
#include "window/reporter_gui.h"
#include "window/window_text.h"

namespace kessalo {
namespace {

using testing::ScopedTempDir;
using testing::write_file;

constexpr char kMainLog[] = "NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log";
constexpr char kSchedulerLog[] = "NINA/SchedulerPlugin/Logs/TS-20240116-200000-3.0.0.1234.99.log";
// These lines end in CR LF and the scheduler's in LF alone, so a run over both logs meets both
// line endings.
constexpr char kMainText[] =
    "2024-01-15T21:03:44.0000|INFO|App.cs|Start|10|Starting\r\n"
    "2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n"
    "2024-01-15T21:06:00.0000|WARNING|Dome.cs|Sync|40|Dome slow\r\n";
constexpr char kSchedulerText[] =
    "2024-01-16T20:00:00.0000|INFO|TSLogger.cs|Run|1|Scheduler started\n";

// Generous: a run of two tiny logs takes a fraction of a second, but the
// machine may be busy.
constexpr int kRunTimeoutMs = 60000;

QString qt(const std::filesystem::path& path) {
  return QString::fromStdString(platform::path_text(path));
}

// The URL the browser gets for `path` ("file:///C:/..." on Windows).
QString file_url(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(qt(path)).toString();
}

// Passes true for "en" and false for any other code. The length goes along because a string_view
// need not end in a null character.
QString text_in(std::string_view lang, TextKey key) {
  const std::string_view text = text_of_key(TEXT, key, lang == "en");
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Joins a message box into one string, such as "error | Fehler | ...", so comparing the list of
// boxes checks kind, title, text, number and order together.
QString box(const QString& kind, const QString& title, const QString& text) {
  return kind + " | " + title + " | " + text;
}

// Stands in for the desktop: records every box and every call of the folder
// chooser, answers the chooser with `folder_answer` (empty: cancelled) and
// collects the URLs handed to the browser.
struct FakeDesktop {
  QStringList boxes;
  QString folder_answer;
  QStringList chooser_calls;  // title | start folder
  QStringList opened;

  // The functions hold a pointer to this object, so it must stay at the same address for as long
  // as a window uses them. Their order is that of the fields of DesktopServices: error box,
  // warning box, folder chooser, browser.
  DesktopServices services() {
    return {
        [this](QWidget*, const QString& title, const QString& text) {
          boxes << box("error", title, text);
        },
        [this](QWidget*, const QString& title, const QString& text) {
          boxes << box("warning", title, text);
        },
        [this](QWidget*, const QString& title, const QString& start) {
          chooser_calls << title + " | " + start;
          return folder_answer;
        },
        [this](const QUrl& url) { opened << url.toString(); },
    };
  }
};

// Writes the settings file in the form settings_payload gives it. Call it before open_window(),
// since the window takes up the stored choices when it starts.
void store_settings(const std::string& lang, const std::filesystem::path& root,
                    const std::filesystem::path& out, bool include_subfolders = true) {
  save_settings(settings_payload(
      {lang, platform::path_text(root), platform::path_text(out), include_subfolders}));
}

void write_log_tree(const std::filesystem::path& root) {
  write_file(root / kMainLog, kMainText);
  write_file(root / kSchedulerLog, kSchedulerText);
}

// The progress lines of the same run made directly, into another output
// folder, so that the window is held to whatever the run reports.
QStringList progress_of_run(const std::filesystem::path& root, const std::filesystem::path& out) {
  // The callback gets a view of each line, so the text is copied into a QString before the
  // callback returns.
  QStringList lines;
  generate_report(root, out, [&](std::string_view line) {
    lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  });
  return lines;
}

}  // namespace

// QtTest calls the private slots: initTestCase once, then init and cleanup around each test
// function and, for a function with a partner named with _data, around each row of its table. The
// helpers in the first private section are not slots and so are not run as tests. Tests act on
// controls by object name and read back the window's texts, the settings file and what FakeDesktop
// recorded.
class ReporterGuiTest : public QObject {
  Q_OBJECT

 private:
  // Members are destroyed in reverse order, so the window goes before the desktop its services
  // point to and before the folder it works in.
  std::unique_ptr<ScopedTempDir> dir_;
  FakeDesktop desktop_;
  std::unique_ptr<ReporterGui> window_;

  std::filesystem::path dir() const { return dir_->path(); }

  void open_window() {
    window_ = std::make_unique<ReporterGui>(desktop_.services());
    window_->show();
  }
  template <typename T>
  T* control(const QString& name) const {
    // findChild needs both the name and the type to match. A miss ends the test program with the
    // name in the message, where a null pointer would crash without one.
    T* found = window_->findChild<T*>(name);
    if (!found) qFatal("no control named %s", qPrintable(name));
    return found;
  }
  QString shown(const QString& name) const {
    // Reads the Qt property "text", which labels, buttons, check boxes and line edits share, so
    // one helper serves them. A widget without that property would give an empty string.
    return control<QWidget>(name)->property("text").toString();
  }
  QString status() const { return shown("status"); }
  bool enabled(const QString& name) const { return control<QWidget>(name)->isEnabled(); }
  QStringList rows() const {
    QStringList lines;
    auto* list = control<QTreeWidget>("progress");
    for (int i = 0; i < list->topLevelItemCount(); ++i) lines << list->topLevelItem(i)->text(0);
    return lines;
  }
  void set_field(const QString& name, const QString& text) {
    // setText replaces the whole content and does not emit textEdited, unlike the key presses that
    // QTest::keyClicks sends.
    control<QLineEdit>(name)->setText(text);
  }
  void choose_language(const QString& lang) {
    auto* list = control<QComboBox>("language");
    const int index = list->findText(lang);
    list->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand after the index has changed.
    emit list->activated(index);
  }
  bool run_ends() {
    // qWaitFor handles events while it waits, which lets what the worker posts reach the window.
    // It returns false when the time runs out with the run still going.
    return QTest::qWaitFor([this] { return !window_->run_in_progress(); }, kRunTimeoutMs);
  }
  // The settings file as written, and one of its values as text.
  static QString saved() { return QString::fromStdString(load_settings().dump()); }
  static QString saved(const char* key) {
    return QString::fromStdString(text_of(load_settings(), key));
  }

 private slots:
  void initTestCase() {
    // A stored output folder below TEMP or TMP would be replaced by the
    // default; the fixtures live in the system's temporary folder.
    qunsetenv("TEMP");
    qunsetenv("TMP");
  }

  // Gives each test and each data row its own folder, desktop record and settings location, so
  // nothing saved by one is seen by the next. desktop_ is assigned in place and keeps its address.
  void init() {
    dir_ = std::make_unique<ScopedTempDir>();
    desktop_ = FakeDesktop{};
    qputenv("APPDATA", QByteArray::fromStdString((dir() / "appdata").string()));
    qputenv("LOCALAPPDATA", QByteArray::fromStdString((dir() / "localappdata").string()));
  }

  void cleanup() {
    // The window goes first, so the folder is not removed while an open window still refers to it.
    window_.reset();
    dir_.reset();
  }

  void every_text_row_has_both_languages() {
    for (size_t i = 0; i < TEXT.size(); ++i) {
      // The row's index is the failure message, since an empty text could not identify itself.
      QVERIFY2(!TEXT[i].de.empty() && !TEXT[i].en.empty(), qPrintable(QString::number(i)));
    }
  }

  void start_shows_the_stored_choices_and_writes_them_back_data() {
    QTest::addColumn<QString>("stored");  // {dir} stands for the test's folder
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("root");    // empty: the default search folder
    QTest::addColumn<QString>("out");     // empty: the default output folder
    QTest::addColumn<bool>("include_subfolders");
    QTest::addColumn<bool>("earlier_report");

    QTest::newRow("stored values")
        << R"({"language": "en", "root_dir": "{dir}", "out_dir": "{dir}/site",
              "include_subfolders": false})"
        << "en" << "{dir}" << "{dir}/site" << false << true;
    // With no file to read, the window is expected to start in German with the default folders and
    // subfolders included.
    QTest::newRow("no settings file") << "" << "de" << "" << "" << true << false;
    // Each value here is present but does not serve: "EN" is not taken for "en" and gives German,
    // a folder that does not exist and an output of blanks give the defaults. The number 0 is read
    // as false, whereas a missing entry gives true in the row above.
    QTest::newRow("unusable values")
        << R"({"language": "EN", "root_dir": "{dir}/gone", "out_dir": "  ",
              "include_subfolders": 0})"
        << "de" << "" << "" << false << false;
  }

  void start_shows_the_stored_choices_and_writes_them_back() {
    QFETCH(QString, stored);
    QFETCH(QString, lang);
    QFETCH(QString, root);
    QFETCH(QString, out);
    QFETCH(bool, include_subfolders);
    QFETCH(bool, earlier_report);
    const QString here = qt(dir());
    if (!stored.isEmpty()) {
      // In JSON, as the program writes it: Windows paths hold backslashes.
      const QString json_here = QString(here).replace("\\", "\\\\");
      // The file must be in place before the window opens. An empty `stored` skips this, so that
      // row starts without a settings file.
      write_file(settings_file(), stored.replace("{dir}", json_here).toStdString());
    }
    // An empty column cannot hold the default folder, which is known only at run time, so it is
    // looked up here.
    const QString expected_root = root.isEmpty() ? qt(default_root()) : root.replace("{dir}", here);
    const QString expected_out = out.isEmpty() ? qt(default_output()) : out.replace("{dir}", here);
    // The page lies in the output folder of the first row, and its presence is what should enable
    // the open button.
    if (earlier_report) write_file(dir() / "site" / "index.html", "<html></html>");

    open_window();

    QCOMPARE(control<QComboBox>("language")->currentText(), lang);
    QCOMPARE(shown("root_dir"), expected_root);
    QCOMPARE(shown("out_dir"), expected_out);
    QCOMPARE(control<QCheckBox>("include_subfolders")->isChecked(), include_subfolders);
    QCOMPARE(shown("scan"), text_in(lang.toStdString(), TextKey::scan));
    QCOMPARE(enabled("open_report"), earlier_report);
    // Compares the whole file, so the values replaced by defaults must have been written back at
    // the start, without any action by the user.
    QCOMPARE(saved(),
             QString::fromStdString(
                 settings_payload({lang.toStdString(), expected_root.toStdString(),
                                   expected_out.toStdString(), include_subfolders})
                     .dump()));
  }

  void switching_language_changes_every_text_and_saves_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("German to English") << "de" << "en";
    QTest::newRow("English to German") << "en" << "de";
  }

  void switching_language_changes_every_text_and_saves() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    store_settings(from.toStdString(), dir(), dir() / "site");
    open_window();
    // A title that neither language uses, so the check below passes only if the switch sets the
    // title again.
    window_->setWindowTitle("stale");

    choose_language(to);

    const std::string lang = to.toStdString();
    QCOMPARE(window_->windowTitle(), "Kessalo 2026.05.22.2");
    // Pairs the object name of a control with the key of its text. The status line is included
    // because an idle window shows a translated text there too.
    const std::pair<const char*, TextKey> texts[] = {
        {"language_label", TextKey::language},
        {"root_label", TextKey::root},
        {"output_label", TextKey::output},
        {"choose_root", TextKey::choose_root},
        {"choose_output", TextKey::choose_output},
        {"include_subfolders", TextKey::include_subfolders},
        {"scan", TextKey::scan},
        {"open_report", TextKey::open_report},
        {"status", TextKey::ready},
    };
    for (const auto& [name, key] : texts) {
      // The control's name serves as the failure message and tells which of the texts stayed
      // behind.
      QVERIFY2(shown(name) == text_in(lang, key), name);
    }
    QCOMPARE(saved("language"), to);
  }

  void switching_language_during_a_run_keeps_the_running_text() {
    write_log_tree(dir() / "logs");
    store_settings("de", dir() / "logs", dir() / "site");
    open_window();
    control<QPushButton>("scan")->click();

    // No events have been handled since the click, so the window still counts the run as going and
    // must translate the running text, not fall back to the ready one.
    choose_language("en");

    QCOMPARE(status(), "Analysis running...");
    QVERIFY(run_ends());
    // The outcome is worded in the language chosen during the run, not in the one the run started
    // with.
    QVERIFY(status().startsWith("Report created: "));
  }

  void check_box_saves_and_typing_does_not() {
    store_settings("de", dir(), dir() / "site");
    open_window();

    // The keys are added after the text the field already holds, giving the folder followed by
    // "/typed". The file must still hold the folder alone.
    QTest::keyClicks(control<QLineEdit>("root_dir"), "/typed");
    QCOMPARE(saved("root_dir"), qt(dir()));

    control<QCheckBox>("include_subfolders")->click();
    // dump() shows the JSON form, so this also requires a real boolean and would fail for a 0.
    QCOMPARE(QString::fromStdString(load_settings()["include_subfolders"].dump()), "false");
    // Clicking the box saves the fields along with it, so the text typed earlier reaches the file
    // now.
    QCOMPARE(saved("root_dir"), qt(dir()) + "/typed");
  }

  void start_checks_the_folders_before_running_data() {
    QTest::addColumn<QString>("root");  // {dir} stands for the test's folder
    QTest::addColumn<QString>("out");
    // The key travels as an int, a type the test table can hold without registering the enum, and
    // is cast back where the expected box is built.
    QTest::addColumn<int>("message");
    QTest::newRow("missing search folder")
        << "{dir}/gone" << "{dir}/site" << int(TextKey::root_missing);
    QTest::newRow("empty output field") << "{dir}" << "" << int(TextKey::out_missing);
    // The empty search field stands for the working folder, which exists,
    // so the output check is the one that speaks.
    QTest::newRow("both fields empty") << "" << "" << int(TextKey::out_missing);
  }

  void start_checks_the_folders_before_running() {
    QFETCH(QString, root);
    QFETCH(QString, out);
    QFETCH(int, message);
    store_settings("de", dir(), dir() / "site");
    open_window();
    set_field("root_dir", root.replace("{dir}", qt(dir())));
    set_field("out_dir", out.replace("{dir}", qt(dir())));

    control<QPushButton>("scan")->click();

    // The whole list is compared, so a second box after the first would fail as well.
    QCOMPARE(desktop_.boxes,
             QStringList{box("error", "Fehler", text_in("de", static_cast<TextKey>(message)))});
    QVERIFY(!window_->run_in_progress());
    QVERIFY(enabled("scan"));
    QCOMPARE(status(), "Bereit.");
    QVERIFY(rows().isEmpty());
    // A refused start must not save: the file keeps the folder stored before the field was
    // changed.
    QCOMPARE(saved("root_dir"), qt(dir()));
  }

  void run_lists_progress_and_reports_the_start_page_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("created");
    QTest::newRow("German") << "de" << "Report erstellt: ";
    QTest::newRow("English") << "en" << "Report created: ";
  }

  void run_lists_progress_and_reports_the_start_page() {
    QFETCH(QString, lang);
    QFETCH(QString, created);
    const std::filesystem::path root = dir() / "logs";
    const std::filesystem::path out = dir() / "site";
    write_log_tree(root);
    // Done before the window exists and into its own folder, so the window's run finds its output
    // folder as untouched as the direct run found its own.
    const QStringList expected_rows = progress_of_run(root, dir() / "direct");
    store_settings(lang.toStdString(), root, out);
    open_window();

    control<QPushButton>("scan")->click();

    // These checks come straight after the click, before any event is handled, so they see the
    // running state however quickly the worker finishes.
    QCOMPARE(status(), text_in(lang.toStdString(), TextKey::running));
    for (const char* name : {"scan", "include_subfolders", "open_report"}) {
      QVERIFY2(!enabled(name), name);
    }
    // The language and the folder fields with their buttons stay usable during a run; only the
    // three controls above are locked.
    for (const char* name : {"language", "root_dir", "choose_root", "out_dir", "choose_output"}) {
      QVERIFY2(enabled(name), name);
    }
    QVERIFY(run_ends());

    // The status line shows the resolved path, so the expected one is resolved too. This happens
    // after the run, when the folder exists.
    const std::filesystem::path index = std::filesystem::weakly_canonical(out) / "index.html";
    QCOMPARE(rows(), expected_rows);
    QCOMPARE(status(), created + qt(index));
    QVERIFY(enabled("scan"));
    QVERIFY(enabled("include_subfolders"));
    QVERIFY(enabled("open_report"));
    QCOMPARE(desktop_.boxes, QStringList{});

    // The open button hands over the start page only while it exists.
    if (!std::filesystem::exists(index)) write_file(index, "<html></html>");
    control<QPushButton>("open_report")->click();
    QCOMPARE(desktop_.opened, QStringList{file_url(index)});

    // With the page gone a click must hand nothing over, so the count stays at the 1 from the
    // click before.
    std::filesystem::remove(index);
    control<QPushButton>("open_report")->click();
    QCOMPARE(desktop_.opened.size(), 1);
  }

  // The bar above the list follows the run's stages to its end, says which
  // stage in the window's language, and starts again at 0 with the next run.
  void progress_bar_follows_the_run_to_its_end() {
    write_log_tree(dir() / "logs");
    store_settings("de", dir() / "logs", dir() / "site");
    open_window();
    auto* bar = control<QProgressBar>("progress_bar");
    QCOMPARE(bar->value(), 0);
    // The text is not drawn on the bar itself, yet text() still returns it, which the checks below
    // rely on.
    QVERIFY(!bar->isTextVisible());

    QList<int> values;
    connect(bar, &QProgressBar::valueChanged, [&values](int value) { values << value; });
    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());
    QTest::qWait(0);  // posts made after the outcome's

    QVERIFY(!values.isEmpty());
    // Repeated values are allowed, but a step backwards during the run fails here.
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(bar->value(), bar->maximum());
    // Two logs and the summary pages.
    QCOMPARE(bar->text(), text_in("de", TextKey::stage_pages) + " 3 / 3");
    choose_language("en");
    // The run is over by now, so the stage text must be translated again from what the window
    // remembers, with its counts unchanged.
    QCOMPARE(bar->text(), text_in("en", TextKey::stage_pages) + " 3 / 3");

    // Forgets the first run's values, so that what is recorded from here on belongs to the second
    // run.
    values.clear();
    control<QPushButton>("scan")->click();
    QCOMPARE(bar->value(), 0);
    QVERIFY(run_ends());
    // valueChanged is sent only on a change. The bar stood at its maximum, so going back to 0 is
    // one and must be the first value recorded.
    QCOMPARE(values.first(), 0);
  }

  // Folders named in any script, with blanks, work in both fields, and the
  // settings file gives them back as they were.
  void folder_names_with_umlauts_cjk_and_blanks_work() {
    // The u8 literals make the path from UTF-8 whatever the system's code page, which a plain
    // narrow string would not do on Windows.
    const std::filesystem::path root = dir() / std::filesystem::path(u8"Nächte 観測 2024") / "logs";
    const std::filesystem::path out = dir() / std::filesystem::path(u8"Bericht für Jürgen 星");
    write_log_tree(root);
    open_window();
    // The fields are filled by hand and nothing is stored beforehand, so the folders found in the
    // file afterwards were saved by starting the run.
    set_field("root_dir", qt(root));
    set_field("out_dir", qt(out));

    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());

    const std::filesystem::path index = std::filesystem::weakly_canonical(out) / "index.html";
    QCOMPARE(status(), text_in("de", TextKey::created) + " " + qt(index));
    QVERIFY(std::filesystem::is_regular_file(index));
    QCOMPARE(saved("root_dir"), qt(root));
    QCOMPARE(saved("out_dir"), qt(out));
    // The second window knows the folders from the settings file alone, which completes the way
    // from field to file and back.
    window_.reset();
    open_window();
    QCOMPARE(shown("root_dir"), qt(root));
    QCOMPARE(shown("out_dir"), qt(out));
  }

  void a_long_report_path_does_not_widen_the_window() {
    // Two nested names of 120 characters give a path of more than 240, far wider than the status
    // line, while each name stays below the usual limit of 255.
    const std::filesystem::path out =
        dir() / std::string(120, 'o') / std::string(120, 'u') / "site";
    write_log_tree(dir() / "logs");
    store_settings("en", dir() / "logs", out);
    open_window();
    // Taken before the run, while the status line still holds its short text.
    const int width = window_->width();

    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());

    QVERIFY(status().endsWith("index.html"));
    QTest::qWait(0);  // lets the layout react to the new status line
    QCOMPARE(window_->width(), width);
  }

  void rows_of_an_earlier_run_are_cleared() {
    const std::filesystem::path first = dir() / "first";
    const std::filesystem::path second = dir() / "second";
    write_log_tree(first);
    write_file(second / kMainLog, kMainText);
    // The second tree has one log and the first has two, so rows left over from the first run
    // would make the lists differ.
    const QStringList expected_rows = progress_of_run(second, dir() / "direct");
    store_settings("en", first, dir() / "site");
    open_window();
    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());
    QVERIFY(rows().size() > 0);

    set_field("root_dir", qt(second));
    control<QPushButton>("scan")->click();
    // Checked before events are handled, so no line of the new run can have arrived and anything
    // present would be an old row.
    QVERIFY(rows().isEmpty());
    QVERIFY(run_ends());
    QCOMPARE(rows(), expected_rows);
  }

  void run_without_logs_warns_and_keeps_the_earlier_report_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("include_subfolders");
    QTest::addColumn<bool>("earlier_report");
    QTest::addColumn<QString>("message");  // {root} stands for the search folder
    // The texts are written out here and not taken from the table of texts, so the exact wording
    // of the message is checked. Each row adds the word for yes or no in its language.
    const QString de =
        "Keine NINA-Logdateien gefunden. Der vorhandene Bericht wurde nicht verändert.\n\n"
        "Suchordner: {root}\nUnterordner: ";
    const QString en =
        "No NINA log files were found. The existing report was not changed.\n\n"
        "Search folder: {root}\nSubfolders: ";
    QTest::newRow("German, subfolders, earlier report") << "de" << true << true << de + "ja";
    QTest::newRow("German, no subfolders, no report") << "de" << false << false << de + "nein";
    QTest::newRow("English, subfolders, no report") << "en" << true << false << en + "yes";
    QTest::newRow("English, no subfolders, earlier report") << "en" << false << true << en + "no";
  }

  void run_without_logs_warns_and_keeps_the_earlier_report() {
    QFETCH(QString, lang);
    QFETCH(bool, include_subfolders);
    QFETCH(bool, earlier_report);
    QFETCH(QString, message);
    // The search folder exists but is empty. A missing one would be refused before the run and
    // show a different box.
    const std::filesystem::path root = dir() / "empty";
    const std::filesystem::path out = dir() / "site";
    std::filesystem::create_directories(root);
    if (earlier_report) write_file(out / "index.html", "earlier");
    store_settings(lang.toStdString(), root, out, include_subfolders);
    open_window();

    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());

    const std::string l = lang.toStdString();
    QCOMPARE(desktop_.boxes, QStringList{box("warning", text_in(l, TextKey::info),
                                             message.replace("{root}", qt(root)))});
    QCOMPARE(status(), text_in(l, TextKey::ready));
    QVERIFY(enabled("scan"));
    QVERIFY(enabled("include_subfolders"));
    // The button follows the presence of the earlier page, not the result of this run.
    QCOMPARE(enabled("open_report"), earlier_report);
    if (earlier_report) {
      QCOMPARE(testing::read_file(out / "index.html"), "earlier");
    } else {
      // A run that finds no logs must not even create the output folder.
      QVERIFY(!std::filesystem::exists(out));
    }
  }

  void failing_run_shows_its_message_and_returns_to_ready() {
    const std::filesystem::path root = dir() / "logs";
    const std::filesystem::path blocked = dir() / "occupied";
    write_log_tree(root);
    write_file(blocked, "a file where the output folder should go");
    QString expected_message;
    // The same failure is provoked directly first, because its message can depend on the system
    // and cannot be written down here.
    try {
      generate_report(root, blocked);
    } catch (const std::exception& failure) {
      expected_message = QString::fromUtf8(failure.what());
    }
    // Stops the test if the direct run did not fail, since the box expected below would then have
    // no text.
    QVERIFY(!expected_message.isEmpty());
    store_settings("de", root, dir() / "site");
    open_window();
    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());
    // The first run succeeds and enables the open button, so the check at the end shows that the
    // failed run turned it off.
    QVERIFY(enabled("open_report"));

    // The field now names a regular file. It exists, so the check before the run lets it pass and
    // the failure comes from the run itself.
    set_field("out_dir", qt(blocked));
    control<QPushButton>("scan")->click();
    QVERIFY(run_ends());

    QCOMPARE(desktop_.boxes, QStringList{box("error", "Fehler", expected_message)});
    QCOMPARE(status(), "Bereit.");
    QVERIFY(enabled("scan"));
    QVERIFY(enabled("include_subfolders"));
    QVERIFY(!enabled("open_report"));
  }

  void choosing_a_folder_fills_its_field_and_saves_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");  // empty: the user cancels
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::newRow("search folder") << "choose_root" << "picked" << "root_dir"
                                   << "Log-Ordner auswählen";
    QTest::newRow("search folder, cancelled") << "choose_root" << "" << "root_dir"
                                              << "Log-Ordner auswählen";
    QTest::newRow("output folder") << "choose_output" << "picked" << "out_dir"
                                   << "Ausgabeordner auswählen";
    QTest::newRow("output folder, cancelled") << "choose_output" << "" << "out_dir"
                                              << "Ausgabeordner auswählen";
  }

  void choosing_a_folder_fills_its_field_and_saves() {
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, field);
    QFETCH(QString, title);
    store_settings("de", dir(), dir() / "site");
    open_window();
    // The user types without saving; only a picked folder saves the fields.
    set_field("root_dir", qt(dir()) + "/typed");
    set_field("out_dir", qt(dir()) + "/typed-site");
    // The texts before the click are kept because the typed values differ from the stored ones,
    // and a cancelled choice must leave both as they are.
    const QString before = shown(field);
    const QString saved_before = saved();
    // For a cancelled row folder_answer keeps the empty string that init() gave it, which the
    // chooser returns as its answer.
    if (!answer.isEmpty()) desktop_.folder_answer = qt(dir() / answer.toStdString());

    control<QPushButton>(button)->click();

    // The chooser opens at the folder typed in the field, not at the stored one.
    QCOMPARE(desktop_.chooser_calls, QStringList{title + " | " + before});
    if (answer.isEmpty()) {
      QCOMPARE(shown(field), before);
      QCOMPARE(saved(), saved_before);
    } else {
      QCOMPARE(shown(field), desktop_.folder_answer);
      // Choosing one folder saves both fields, so the text typed in the other one reaches the file
      // too.
      QCOMPARE(saved("root_dir"), shown("root_dir"));
      QCOMPARE(saved("out_dir"), shown("out_dir"));
    }
  }

  void choosing_an_output_folder_sets_the_open_button_data() {
    QTest::addColumn<bool>("report_before");
    QTest::addColumn<bool>("report_in_choice");
    QTest::newRow("to a folder with a report") << false << true;
    QTest::newRow("to a folder without a report") << true << false;
  }

  void choosing_an_output_folder_sets_the_open_button() {
    QFETCH(bool, report_before);
    QFETCH(bool, report_in_choice);
    if (report_before) write_file(dir() / "before" / "index.html", "before");
    if (report_in_choice) write_file(dir() / "chosen" / "index.html", "chosen");
    store_settings("en", dir(), dir() / "before");
    open_window();
    // The starting state is the opposite of the expected one in both rows, so a button that
    // ignored the choice would fail.
    QCOMPARE(enabled("open_report"), report_before);
    desktop_.folder_answer = qt(dir() / "chosen");

    control<QPushButton>("choose_output")->click();

    QCOMPARE(enabled("open_report"), report_in_choice);
    // Qt ignores click() on a disabled button, so the row without a report expects no URL at all.
    control<QPushButton>("open_report")->click();
    const QStringList expected =
        report_in_choice ? QStringList{file_url(dir() / "chosen" / "index.html")}
                         : QStringList{};
    QCOMPARE(desktop_.opened, expected);
  }

  void closing_the_window_during_a_run_returns_from_run() {
    write_log_tree(dir() / "logs");
    store_settings("de", dir() / "logs", dir() / "site");
    open_window();
    control<QPushButton>("scan")->click();
    // The timer fires once run() handles events, so the window closes while the run it has just
    // started may still be going. With the window as context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, window_.get(), [this] { window_->close(); });

    // Must return because the window was closed; if it kept waiting, the test would hang here.
    window_->run();

    QVERIFY(!window_->isVisible());
    // Destroying the window with its worker possibly still busy must not
    // crash; cleanup() does that.
  }

  void started_without_display_explains_the_command_line() {
    if (QGuiApplication::platformName() == "windows") QSKIP("Windows always gives a desktop");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the child finds no display, and it does not inherit a platform such
    // as offscreen from the test's own environment.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(name);
    }
    program.setProcessEnvironment(environment);
    // No arguments are given, so the program tries to open its window and has to explain itself on
    // standard error.
    program.start(qEnvironmentVariable("KESSALO_EXECUTABLE"), {});
    QVERIFY(program.waitForFinished(30000));

    // A process ended by a signal, as by an abort, would not count as a normal exit. The program
    // must therefore notice the missing display and return 1 itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString message = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(message.contains("graphical desktop"), qPrintable(message));
    QVERIFY2(message.contains("kessalo --cli"), qPrintable(message));
  }
};

}  // namespace kessalo

// Supplies main() with a QApplication, which the widgets need. The generated file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(kessalo::ReporterGuiTest)
#include "reporter_gui_test.moc"
