// Where generated logs go: the folders below a search folder in which the
// program's discovery looks, with the file names N.I.N.A. gives its logs,
// for the large benchmark corpus and for the small committed examples.
#include <algorithm>
#include <array>
#include <string_view>

#include "log_generator.h"
#include "random.h"

namespace kessalo::loggen {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

inline constexpr std::string_view kMainFolder = "NINA/Logs";
inline constexpr std::string_view kSchedulerFolder = "NINA/SchedulerPlugin/Logs";
inline constexpr std::string_view kOldFolder = "OldKessalo";
inline constexpr std::string_view kTemplateFolder = "Template_NINA";
inline constexpr std::string_view kBackupFolder = "Backup/NINA/Logs";

inline constexpr std::array<std::string_view, 3> CURRENT_VERSIONS = {"3.0.0.1234", "3.1.0.2011",
                                                                     "3.1.2.9001"};
inline constexpr std::string_view OLD_VERSION = "2.3.0.9001";

// Sizes of the ordinary logs of a corpus: mostly small, some around the
// size limit above which the program scans without rows.
inline constexpr std::array<uint64_t, 10> ORDINARY_SIZES = {
    24 * kKiB, 64 * kKiB, 200 * kKiB, 700 * kKiB, 2 * kMiB,
    6 * kMiB,  12 * kMiB, 24 * kMiB,  26 * kMiB,  40 * kMiB,
};

// A program start between 19:00 and 22:00 of the day that starts at
// `day_ticks`.
CivilTime evening_of(int64_t day_ticks, Random& rng) {
  return civil_of(day_ticks + (19 * 3600 + rng.between(0, 3 * 3600)) * kTicksPerSecond);
}

fs::path write_in(const fs::path& root, std::string_view folder, const LogProfile& profile) {
  fs::path path = root / fs::path(folder) / log_file_name(profile);
  write_log_file(path, profile);
  return path;
}

fs::path copy_into(const fs::path& root, std::string_view folder, const fs::path& original) {
  fs::path copy = root / fs::path(folder) / original.filename();
  fs::create_directories(copy.parent_path());
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
  return copy;
}

}  // namespace

std::vector<fs::path> write_corpus(const fs::path& root, const CorpusProfile& profile) {
  Random rng(profile.seed);
  std::vector<fs::path> written;
  std::vector<fs::path> main_logs;
  uint64_t total = 0;
  int64_t day = ticks_of({2024, 1, 2, 0, 0, 0});
  int64_t old_day = ticks_of({2023, 5, 1, 0, 0, 0});

  auto record = [&](const fs::path& path) {
    written.push_back(path);
    total += fs::file_size(path);
  };

  for (uint64_t size : profile.large_log_bytes) {
    LogProfile log;
    log.seed = rng.fork();
    log.target_bytes = size;
    log.start = evening_of(day, rng);
    log.version = rng.pick(std::span<const std::string_view>(CURRENT_VERSIONS));
    log.pid = static_cast<int>(rng.between(1000, 39999));
    log.chatter_ms = 250;  // DEBUG-level traffic, as in the real giants
    log.incident_per_mille = 40;
    log.short_exposures = profile.short_exposures;
    day += 30 * kTicksPerDay;
    fs::path path = write_in(root, kMainFolder, log);
    record(path);
    main_logs.push_back(path);
  }

  while (total < profile.total_bytes) {
    uint64_t left = profile.total_bytes - total;
    if (left < 16 * kKiB) break;
    LogProfile log;
    log.seed = rng.fork();
    log.target_bytes = std::min(left, rng.pick(std::span<const uint64_t>(ORDINARY_SIZES)));
    log.version = rng.pick(std::span<const std::string_view>(CURRENT_VERSIONS));
    log.pid = static_cast<int>(rng.between(1000, 39999));
    log.chatter_ms = static_cast<int>(rng.between(500, 3000));
    log.crlf = !rng.chance(150);
    log.short_exposures = profile.short_exposures;
    day += rng.between(1, 3) * kTicksPerDay;
    log.start = evening_of(day, rng);

    int kind = static_cast<int>(rng.below(100));
    std::string_view folder = kMainFolder;
    if (kind < 5 && !main_logs.empty()) {
      record(copy_into(root, kBackupFolder, rng.pick(std::span<const fs::path>(main_logs))));
      continue;
    } else if (kind < 20) {
      folder = kSchedulerFolder;
      log.kind = LogKind::scheduler;
      log.target_bytes = std::min(log.target_bytes, 2 * kMiB);
    } else if (kind < 30) {
      folder = kOldFolder;
      log.version = OLD_VERSION;
      old_day += rng.between(1, 3) * kTicksPerDay;
      log.start = evening_of(old_day, rng);
    } else if (kind < 35) {
      folder = kTemplateFolder;
    }
    fs::path path = write_in(root, folder, log);
    record(path);
    if (folder == kMainFolder) main_logs.push_back(path);
  }
  return written;
}

std::vector<fs::path> write_examples(const fs::path& root) {
  std::vector<fs::path> written;

  // A busy first night that runs through every problem incident.
  LogProfile busy;
  busy.seed = 11;
  busy.target_bytes = 160 * kKiB;
  busy.start = {2024, 1, 15, 21, 3, 44};
  busy.version = "3.0.0.1234";
  busy.pid = 5678;
  busy.chatter_ms = 60000;
  busy.incident_per_mille = 1000;
  busy.every_category = true;
  busy.calibration_first = true;
  written.push_back(write_in(root, kMainFolder, busy));

  // The Target Scheduler plug-in's log of the same program start.
  LogProfile scheduler = busy;
  scheduler.seed = 12;
  scheduler.kind = LogKind::scheduler;
  scheduler.target_bytes = 24 * kKiB;
  scheduler.incident_per_mille = 400;
  written.push_back(write_in(root, kSchedulerFolder, scheduler));

  // A quiet second night; a copy of it lies in a backup folder.
  LogProfile quiet;
  quiet.seed = 13;
  quiet.target_bytes = 70 * kKiB;
  quiet.start = {2024, 1, 16, 20, 30, 12};
  quiet.version = "3.0.0.1234";
  quiet.pid = 9120;
  quiet.chatter_ms = 45000;
  quiet.incident_per_mille = 60;
  fs::path quiet_path = write_in(root, kMainFolder, quiet);
  written.push_back(quiet_path);
  written.push_back(copy_into(root, kBackupFolder, quiet_path));

  // A log of an older version: name without month part, LF line ends.
  LogProfile old_main;
  old_main.seed = 14;
  old_main.target_bytes = 50 * kKiB;
  old_main.start = {2023, 9, 4, 19, 45, 1};
  old_main.version = std::string(OLD_VERSION);
  old_main.pid = 4412;
  old_main.crlf = false;
  old_main.chatter_ms = 60000;
  old_main.incident_per_mille = 150;
  written.push_back(write_in(root, kMainFolder, old_main));

  // A night that writes every message of a night's course once and ends
  // in an abort after a failed meridian flip.
  LogProfile eventful;
  eventful.seed = 16;
  eventful.start = {2024, 1, 20, 19, 40, 5};
  eventful.version = "3.1.2.9001";
  eventful.pid = 7777;
  eventful.chatter_ms = 60000;
  eventful.incident_per_mille = 0;
  eventful.every_night_event = true;
  written.push_back(write_in(root, kMainFolder, eventful));

  // A log kept from an earlier installation.
  LogProfile kept;
  kept.seed = 15;
  kept.target_bytes = 40 * kKiB;
  kept.start = {2023, 10, 20, 20, 15, 33};
  kept.version = "3.0.0.1100";
  kept.pid = 3344;
  kept.crlf = false;
  kept.chatter_ms = 60000;
  kept.incident_per_mille = 150;
  written.push_back(write_in(root, kOldFolder, kept));
  return written;
}

}  // namespace kessalo::loggen
