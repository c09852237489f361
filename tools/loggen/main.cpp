// kessalo-loggen: writes synthetic N.I.N.A.-style logs for tests, examples
// and benchmarks.
//
//   kessalo-loggen --examples DIR                 the small example tree
//   kessalo-loggen --out DIR [--total SIZE] [--large SIZE,...] [--seed N] [--short-exposures]
//   kessalo-loggen --log FILE [--size SIZE] [--seed N] [--lf] [--storm] [--short-exposures]
//
// Sizes are bytes with an optional K, M or G suffix (powers of 1024).
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <boost/program_options.hpp>
#include <fmt/format.h>

#include "log_generator.h"

namespace po = boost::program_options;
namespace fs = std::filesystem;
using kessalo::loggen::CorpusProfile;
using kessalo::loggen::LogProfile;

namespace {

// "300M" -> 314572800; nullopt for anything else.
std::optional<uint64_t> parse_size(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Counts the leading digits; whatever follows them is taken as the unit.
  size_t digits = 0;
  uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    ++digits;
  }
  // A unit without a number, such as "M", is refused.
  if (digits == 0) return std::nullopt;
  // The unit must match exactly, in upper and lower case too: "300MB" is 300 << 20 = 314572800,
  // while "300m" is refused. So is "1.5G", whose unit would be ".5G".
  std::string unit = text.substr(digits);
  if (unit.empty() || unit == "B") return value;
  if (unit == "K" || unit == "KB" || unit == "KiB") return value << 10;
  if (unit == "M" || unit == "MB" || unit == "MiB") return value << 20;
  if (unit == "G" || unit == "GB" || unit == "GiB") return value << 30;
  return std::nullopt;
}

uint64_t size_option(const std::string& name, const std::string& text) {
  std::optional<uint64_t> size = parse_size(text);
  // Thrown as a po::error so that main treats a bad size like any other usage mistake: message,
  // option list and exit status 2.
  if (!size) throw po::error(fmt::format("invalid size '{}' for --{}", text, name));
  return *size;
}

// Splits at commas and skips empty parts: "300M,,1G" gives 314572800 and 1073741824, and an empty
// text gives an empty list. One bad part rejects the whole list through the exception from
// size_option.
std::vector<uint64_t> size_list(const std::string& text) {
  std::vector<uint64_t> sizes;
  size_t start = 0;
  // After a trailing comma, start equals text.size(). substr accepts that position and returns an
  // empty part, which is skipped before the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start);
    if (!part.empty()) sizes.push_back(size_option("large", part));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sizes;
}

void print_written(const std::vector<fs::path>& paths) {
  uint64_t total = 0;
  for (const fs::path& path : paths) {
    // The size is read back from disk, so the files must be completely written by now. A missing
    // file makes file_size throw, which ends the program with status 1.
    uint64_t size = fs::file_size(path);
    total += size;
    fmt::print("{:>12} {}\n", size, path.string());
  }
  fmt::print("{} files, {} bytes\n", paths.size(), total);
}

}  // namespace

int main(int argc, char** argv) {
  po::options_description options("kessalo-loggen options");
  // Sizes are taken as strings because parse_size handles their suffixes. The options with a
  // default can be read below without a count() check; the others must be tested first.
  options.add_options()
      ("help,h", "show this help")
      ("examples", po::value<std::string>(), "write the small example tree into this folder")
      ("out", po::value<std::string>(), "write a corpus below this search folder")
      ("total", po::value<std::string>()->default_value("512M"), "total size of the corpus")
      ("large", po::value<std::string>()->default_value("300M"),
       "comma-separated sizes of the large logs of the corpus (empty for none)")
      ("log", po::value<std::string>(), "write a single main log to this file")
      ("size", po::value<std::string>()->default_value("300M"), "size of the single log")
      ("lf", "single log: LF line ends instead of CR LF")
      ("storm", "single log: an error line every second instead of a night")
      ("short-exposures",
       "lights of a few seconds (lucky imaging, live stacking): a saved image every few "
       "seconds")
      ("seed", po::value<uint64_t>()->default_value(2024), "seed of the corpus or single log");

  try {
    po::variables_map args;
    po::store(po::parse_command_line(argc, argv, options), args);
    po::notify(args);
    // Help wins over every mode. Without a mode the same text is printed, but status 2 tells a
    // calling script that nothing was written.
    if (args.count("help") || (!args.count("examples") && !args.count("out") &&
                                !args.count("log"))) {
      std::cout << options << "\n";
      return args.count("help") ? 0 : 2;
    }
    uint64_t seed = args["seed"].as<uint64_t>();
    // The three modes are separate checks, not alternatives, so one run can do several, in the
    // order examples, corpus, single log. Sizes are parsed only inside their own mode: with
    // --examples and a bad --total, the example tree is already written when the error is raised.
    if (args.count("examples")) {
      print_written(kessalo::loggen::write_examples(args["examples"].as<std::string>()));
    }
    if (args.count("out")) {
      CorpusProfile corpus;
      corpus.seed = seed;
      corpus.total_bytes = size_option("total", args["total"].as<std::string>());
      corpus.large_log_bytes = size_list(args["large"].as<std::string>());
      corpus.short_exposures = args.count("short-exposures") > 0;
      print_written(kessalo::loggen::write_corpus(args["out"].as<std::string>(), corpus));
    }
    if (args.count("log")) {
      LogProfile log;
      log.seed = seed;
      log.target_bytes = size_option("size", args["size"].as<std::string>());
      // CR LF is the default, and --lf switches it off.
      log.crlf = !args.count("lf");
      log.storm = args.count("storm") > 0;
      log.chatter_ms = 250;
      log.short_exposures = args.count("short-exposures") > 0;
      fs::path path = args["log"].as<std::string>();
      // Has to come before print_written, which looks up the size of the finished file.
      kessalo::loggen::write_log_file(path, log);
      print_written({path});
    }
    return 0;
  } catch (const po::error& error) {
    // This handler must stay ahead of the one for std::exception, from which po::error derives; in
    // the other order, usage mistakes would end with status 1 and without the option list.
    std::cerr << "kessalo-loggen: " << error.what() << "\n" << options << "\n";
    return 2;
  } catch (const std::exception& error) {
    // Failures while running, such as file system errors, end here with status 1 and no option
    // list, since the command line itself was understood.
    std::cerr << "kessalo-loggen: " << error.what() << "\n";
    return 1;
  }
}
