// A deterministic generator of N.I.N.A.-style logs for tests, examples and
// benchmarks. One profile and one seed always give the same bytes: all
// chance comes from our own SplitMix64 stream and every line is built from
// the tables in log_phrases.h and log_incidents.h, never copied from a real
// log.
//
// A main log is one program start followed by imaging nights: equipment,
// cooling, slews, plate solves, autofocus, guiding, exposure cycles
// ("Starting Exposure", "Processed Image", the saved image with its
// drive-letter path), dithers, flips, flats and darks, polling chatter at
// DEBUG and TRACE level, and problems with .NET stack traces. Timestamps
// only increase; days pass between nights when the log must grow further.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "log_writer.h"

namespace kessalo::loggen {

enum class LogKind {
  main,       // the program's own log
  scheduler,  // the Target Scheduler plug-in's log
};

struct LogProfile {
  uint64_t seed = 1;
  // The log ends at the first block boundary at or past this size (blocks
  // are a few KiB), so a log is at most a little larger.
  uint64_t target_bytes = 1 << 20;
  LogKind kind = LogKind::main;
  CivilTime start{2024, 1, 15, 21, 3, 44};  // program start, local time
  std::string version = "3.0.0.1234";
  int pid = 5678;
  bool crlf = true;  // CR LF line ends like Windows; false for LF
  // Mean spacing of the polling lines during an exposure: small values give
  // the dense DEBUG traffic of the large logs.
  int chatter_ms = 1500;
  // Chance in 1000 of a problem incident after each exposure.
  int incident_per_mille = 40;
  // Incidents in table order instead of by chance, so that a small log
  // still shows every category.
  bool every_category = false;
  // Darks, bias frames and flats before the first night's lights, as a rig
  // does while it waits for darkness; otherwise they come, by chance, after
  // the last night.
  bool calibration_first = false;
  // An error storm instead of a night: after the start, a camera that fails
  // every second until the log is full, as a disconnected device does for
  // hours in real nights.
  bool storm = false;
  // Lights of a few seconds, as lucky imaging and live stacking take them:
  // a saved image every few seconds, thousands per night.
  bool short_exposures = false;
  // One night, from evening to after midnight, that writes each message of
  // a night's course once: every way an instruction's failure is handled,
  // a cancelled and a restarted sequence, good and bad autofocus runs, a
  // failed meridian flip, plate solves, an unsafe spell, and an abort that
  // ends it.
  bool every_night_event = false;
};

// Writes one log to `out` (opened in binary mode).
void write_log(std::ostream& out, const LogProfile& profile);

// Writes one log to `path`, creating missing folders. Throws
// std::runtime_error naming the path when it cannot be written.
void write_log_file(const std::filesystem::path& path, const LogProfile& profile);

// File names as N.I.N.A. and the Target Scheduler plug-in choose them:
// 20240115-210344-3.0.0.1234.5678-202401.log (main; without the month part
// before version 3), TS-20240115-210344-3.0.0.1234.5678.log (scheduler).
std::string log_file_name(const LogProfile& profile);

struct CorpusProfile {
  uint64_t seed = 2024;
  // Total size of all logs written, the large ones included.
  uint64_t total_bytes = uint64_t{512} << 20;
  // Logs of these sizes come first, in NINA/Logs.
  std::vector<uint64_t> large_log_bytes = {uint64_t{300} << 20};
  // Every main log takes short exposures (LogProfile::short_exposures).
  bool short_exposures = false;
  // One night, from evening to after midnight, that writes each message of
  // a night's course once: every way an instruction's failure is handled,
  // a cancelled and a restarted sequence, good and bad autofocus runs, a
  // failed meridian flip, plate solves, an unsafe spell, and an abort that
  // ends it.
  bool every_night_event = false;
};

// Writes a search folder below `root`: main logs in NINA/Logs, plug-in logs
// in NINA/SchedulerPlugin/Logs, older logs in OldKessalo and Template_NINA,
// and exact copies of some logs in Backup/NINA/Logs. Returns the paths
// written.
std::vector<std::filesystem::path> write_corpus(const std::filesystem::path& root,
                                                const CorpusProfile& profile);

// Writes the small fixed example tree (a few hundred KiB) below `root`.
// Returns the paths written.
std::vector<std::filesystem::path> write_examples(const std::filesystem::path& root);

}  // namespace kessalo::loggen
