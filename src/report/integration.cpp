/*
 * Sums image counts and exposure time into a map keyed by night, target, frame type and filter,
 * and puts its groups into listing order. A record enters through add_exposure, which builds the
 * key and turns the exposure text into whole microseconds. Single images and merged summaries both
 * go through add_integration_figures, so the overflow rule stands in one place.
 */
#include "report/integration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/night_events.h"
#include "base/leading_number.h"
#include "base/saturating.h"
#include "base/text.h"

namespace kessalo {

namespace {

constexpr std::array<std::string_view, 4> kFrameTypeOrder = {"LIGHT", "FLAT", "DARK", "BIAS"};

// Microseconds of an exposure time, or none when it cannot be counted.
std::optional<int64_t> exposure_microseconds(std::string_view exposure) {
  const std::optional<LeadingNumber> number = leading_number(exposure);
  if (!number) return std::nullopt;
  const std::optional<double> seconds = number_value(*number);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too; 0 and
  // the limit itself pass. The test has to come before the rounding: at most 1e7 seconds times 1e6
  // is 1e13, which fits in 64 bits.
  if (!seconds || !(*seconds >= 0 && *seconds <= INTEGRATION_MAX_SECONDS)) return std::nullopt;
  return std::llround(*seconds * INTEGRATION_MICROSECONDS);
}

}  // namespace

int frame_type_rank(std::string_view frame_type) {
  const auto it = std::find(kFrameTypeOrder.begin(), kFrameTypeOrder.end(), frame_type);
  // A type missing from the array leaves the iterator at the end and so gets rank 4, behind BIAS.
  // The match is exact: "light" ranks 4, not 0.
  return static_cast<int>(it - kFrameTypeOrder.begin());
}

bool integration_order(const IntegrationKey& a, const IntegrationKey& b) {
  // The frame type follows its rank to keep unlisted types, which share rank 4, apart. The night
  // is not compared, so callers that mix nights must compare it first.
  return std::tuple(frame_type_rank(a.frame_type), a.frame_type, a.filter, a.target) <
         std::tuple(frame_type_rank(b.frame_type), b.frame_type, b.filter, b.target);
}

void add_exposure(IntegrationSummary& summary, std::string_view timestamp,
                  std::string_view target, std::string_view frame_type, std::string_view filter,
                  std::string_view exposure) {
  // Texts that clean_text makes equal fall into one group.
  IntegrationKey key{.night = night_of(timestamp),
                     .target = clean_text(target),
                     .frame_type = clean_text(frame_type),
                     .filter = clean_text(filter)};
  const std::optional<int64_t> microseconds = exposure_microseconds(exposure);
  // An unreadable time adds 1 to untimed and 0 microseconds, while "0" counts as timed.
  add_integration_figures(summary[std::move(key)],
                          {.images = 1,
                           .untimed = microseconds ? 0 : 1,
                           .microseconds = microseconds.value_or(0)});
}

void add_integration_figures(IntegrationFigures& into, const IntegrationFigures& from) {
  into.images = saturating_add(into.images, from.images);
  into.untimed = saturating_add(into.untimed, from.untimed);
  into.microseconds = saturating_add(into.microseconds, from.microseconds);
}

void merge_integration(IntegrationSummary& into, const IntegrationSummary& from) {
  for (const auto& [key, figures] : from) add_integration_figures(into[key], figures);
}

IntegrationSummary integration_of_exposures(std::span<const ExposureRecord> exposures) {
  IntegrationSummary summary;
  for (const ExposureRecord& item : exposures) {
    add_exposure(summary, item.timestamp, item.target, item.frame_type, item.filter_name, item.exposure);
  }
  return summary;
}

std::vector<const IntegrationSummary::value_type*> integration_groups(
    const IntegrationSummary& summary) {
  std::vector<const IntegrationSummary::value_type*> groups;
  groups.reserve(summary.size());
  // The pointers reach into the map of the caller, so the summary must outlive the returned list.
  for (const auto& group : summary) groups.push_back(&group);
  std::stable_sort(groups.begin(), groups.end(), [](const auto* a, const auto* b) {
    if (a->first.night != b->first.night) return a->first.night > b->first.night;
    return integration_order(a->first, b->first);
  });
  return groups;
}

}  // namespace kessalo
