#include "app/command_line.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>

#include <boost/program_options.hpp>
#include <fmt/format.h>

#include "app/terminal_progress.h"
#include "base/version.h"
#include "run/report_run.h"
#include "platform/platform.h"
#include "preview/preview.h"
#include "window/window_entry.h"

namespace kessalo {

namespace {

namespace po = boost::program_options;

struct Options {
  std::optional<std::string> root;
  std::optional<std::string> out;
  bool no_subfolders = false;
  bool allow_empty_report = false;
  std::optional<std::string> preview_image;
  std::optional<std::string> preview_out;
  bool cli = false;
  unsigned jobs = 0;  // 0: one thread per core
};

po::options_description option_table() {
  po::options_description options("Optionen", /*line_length=*/100);
  options.add_options()
      ("help,h", "Diese Hilfe anzeigen.")
      ("version", "Programmversion anzeigen.")
      ("root", po::value<std::string>()->value_name("ORDNER"), "")
      ("out", po::value<std::string>()->value_name("ORDNER"), "")
      ("no-subfolders", po::bool_switch(),
       "Nur den gewaehlten Ordner ohne Unterordner durchsuchen.")
      ("allow-empty-report", po::bool_switch(),
       "Auch ohne gefundene Logs einen leeren Report erzeugen.")
      ("preview-image", po::value<std::string>()->value_name("BILD"),
       "Erzeugt eine gecachte Vorschau fuer eine Bilddatei.")
      ("preview-out", po::value<std::string>()->value_name("ORDNER"),
       "Ordner fuer gecachte Vorschauen, Standard ist <out>/previews.")
      ("jobs", po::value<int>()->value_name("N"),
       "Anzahl gleichzeitig bearbeiteter Logs, Standard ist die Zahl der Prozessorkerne "
       "(1 = nacheinander).")
      ("cli", po::bool_switch(), "");
  return options;
}

std::string usage_text(const po::options_description& options) {
  std::ostringstream text;
  text << "Aufruf: kessalo [--cli] [--root ORDNER] [--out ORDNER] [--no-subfolders]\n"
          "               [--allow-empty-report] [--jobs N] [--preview-image BILD]\n"
          "               [--preview-out ORDNER]\n\n"
       << options;
  return text.str();
}

std::optional<std::string> string_option(const po::variables_map& values, const char* name) {
  if (!values.count(name)) return std::nullopt;
  return values[name].as<std::string>();
}

// Lines go to standard output only when the process has one: started from a
// desktop shortcut it has none, and writing would fail.
void print_line(std::string_view line) {
  if (!platform::has_standard_output()) return;
  platform::write_text(stdout, fmt::format("{}\n", line));
  std::fflush(stdout);
}

// A malformed command line: the usage and the error on standard error.
int usage_error(const po::options_description& options, std::string_view error) {
  platform::write_text(stderr,
                       fmt::format("{}\nkessalo: Fehler: {}\n", usage_text(options), error));
  return 2;
}

int run_report(const Options& options) {
  const std::filesystem::path root = options.root && !options.root->empty()
                                         ? platform::path_from_text(*options.root)
                                         : default_root();
  const std::filesystem::path out = options.out && !options.out->empty()
                                        ? platform::path_from_text(*options.out)
                                        : default_output();
  ProgressCallback progress;
  if (platform::has_standard_output()) progress = print_line;
  // A person at a terminal also sees a bar of how far the run is; a script
  // reading the lines gets them alone.
  std::optional<TerminalProgress> bar;
  StageCallback stage_progress;
  if (platform::has_standard_output() && platform::is_terminal(stderr)) {
    bar.emplace(stdout, stderr);
    progress = [&bar](std::string_view line) { bar->print_line(line); };
    stage_progress = [&bar](const StageProgress& stage) { bar->show(stage); };
  }
  struct WipeBar {
    std::optional<TerminalProgress>& bar;
    ~WipeBar() {
      if (bar) bar->finish();
    }
  } wipe_bar{bar};
  try {
    auto index = generate_report(root, out, progress, !options.no_subfolders,
                                 options.allow_empty_report, options.jobs, stage_progress);
    if (bar) bar->finish();
    print_line(platform::path_text(index));
    return 0;
  } catch (const NoLogsFoundError& error) {
    if (bar) bar->finish();
    print_line(error.what());
    return 2;
  }
}

// The preview folder: --preview-out, else "previews" inside --out or the
// default output folder.
std::filesystem::path preview_folder(const Options& options) {
  if (options.preview_out && !options.preview_out->empty()) {
    return platform::path_from_text(*options.preview_out);
  }
  const std::filesystem::path out = options.out && !options.out->empty()
                                        ? platform::path_from_text(*options.out)
                                        : default_output();
  return out / "previews";
}

int run_preview(const Options& options) {
  try {
    auto preview = generate_preview_for_image(platform::path_from_text(*options.preview_image),
                                              preview_folder(options));
    print_line(platform::path_text(preview));
    return 0;
  } catch (const std::exception& error) {
    print_line(fmt::format("Preview failed: {}", error.what()));
    return 3;
  }
}

}  // namespace

int run_main(const std::vector<std::string>& args) {
  const po::options_description options = option_table();
  po::variables_map values;
  try {
    const po::parsed_options parsed = po::command_line_parser(args).options(options).run();
    // The parser keeps words that belong to no option aside, and storing
    // drops them: "--root C:\\N.I.N.A Logs" would search "C:\\N.I.N.A".
    for (const po::option& option : parsed.options) {
      if (option.position_key >= 0) {
        throw po::error(fmt::format("unerwartetes Argument \"{}\"; ein Ordner mit "
                                    "Leerzeichen gehoert in Anfuehrungszeichen",
                                    option.value.empty() ? "" : option.value.front()));
      }
    }
    po::store(parsed, values);
    po::notify(values);
  } catch (const po::error& error) {
    return usage_error(options, error.what());
  }
  if (values.count("help")) {
    print_line(usage_text(options));
    return 0;
  }
  if (values.count("version")) {
    print_line(fmt::format("{} {}", APP_NAME, VERSION));
    return 0;
  }
  // An empty value is a slip (an unset variable in a script), not a wish for
  // the defaults.
  for (const char* name : {"root", "out", "preview-image", "preview-out"}) {
    if (values.count(name) && values[name].as<std::string>().empty()) {
      return usage_error(options, fmt::format("--{} braucht einen Wert, nicht leeren Text", name));
    }
  }
  Options parsed;
  parsed.root = string_option(values, "root");
  parsed.out = string_option(values, "out");
  parsed.preview_image = string_option(values, "preview-image");
  parsed.preview_out = string_option(values, "preview-out");
  parsed.no_subfolders = values["no-subfolders"].as<bool>();
  parsed.allow_empty_report = values["allow-empty-report"].as<bool>();
  parsed.cli = values["cli"].as<bool>();
  if (values.count("jobs")) {
    // Read as a signed number: a negative one would wrap around as unsigned.
    const int jobs = values["jobs"].as<int>();
    parsed.jobs = static_cast<unsigned>(std::max(jobs, 0));
    if (jobs < 1) return usage_error(options, "--jobs braucht eine Zahl ab 1");
  }

  // The image preview request joins here, ahead of the report run.
  if (parsed.preview_image && !parsed.preview_image->empty()) return run_preview(parsed);
  if (parsed.cli || (parsed.root && !parsed.root->empty())) return run_report(parsed);
  return run_window();
}

}  // namespace kessalo
