// How much was exposed: images and exposure time per night, target, frame
// type and filter. A summary is an accumulator fed one compacted exposure at
// a time (so each image counts once), kept on its report and in the analysis
// file, and merged over reports for the exposures page; nothing needs all
// exposures at once.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"

namespace kessalo {

// The night of the timestamp (night_of: a night across midnight is one,
// empty without a readable date), the target that was active, frame type
// and filter, as written.
struct IntegrationKey {
  std::string night;
  std::string target;
  std::string frame_type;
  std::string filter;
  auto operator<=>(const IntegrationKey&) const = default;
};

struct IntegrationFigures {
  int64_t images = 0;
  int64_t untimed = 0;        // images whose exposure time gave no seconds
  int64_t microseconds = 0;   // exposure time of the others
  bool operator==(const IntegrationFigures&) const = default;
};

using IntegrationSummary = std::map<IntegrationKey, IntegrationFigures>;

// Exposure times of more seconds than this count as unreadable: no camera
// exposes that long, and sums stay far from overflowing.
inline constexpr double INTEGRATION_MAX_SECONDS = 1e7;
// Exposure time is summed in microseconds.
inline constexpr double INTEGRATION_MICROSECONDS = 1e6;

// Counts one image. Its exposure time counts by its leading number (as the
// pages show it); a text without one, a negative time or one above
// INTEGRATION_MAX_SECONDS counts the image as untimed.
void add_exposure(IntegrationSummary& summary, std::string_view timestamp,
                  std::string_view target, std::string_view frame_type, std::string_view filter,
                  std::string_view exposure);

// Adds `from` to `into`; sums stop at the largest number instead of
// overflowing.
void add_integration_figures(IntegrationFigures& into, const IntegrationFigures& from);

// Adds every group of `from` to `into`.
void merge_integration(IntegrationSummary& into, const IntegrationSummary& from);

// The summary of compacted exposures (compact_report_exposures), in which
// each image stands once.
IntegrationSummary integration_of_exposures(std::span<const ExposureRecord> exposures);

// The groups of `summary` in shown order: nights newest first, then as
// integration_order sorts them.
std::vector<const IntegrationSummary::value_type*> integration_groups(
    const IntegrationSummary& summary);

// Rank of a frame type in every listing: LIGHT, FLAT, DARK, BIAS, then
// anything else.
int frame_type_rank(std::string_view frame_type);

// True when `a` is listed before `b` within one night: by frame type rank,
// frame type, filter, then target.
bool integration_order(const IntegrationKey& a, const IntegrationKey& b);

}  // namespace kessalo
