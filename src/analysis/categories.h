// The issue categories: one table with a row per category that holds all
// the program knows about it — the rule that recognises it (a
// case-insensitive pattern, tried in table order), its German name as
// stored in reports, its severity, its German recommended check, how the
// site shows it and the log status it gives. The first rule whose pattern
// is found in a problem's text names its category; the last rule, the
// general category, matches every text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kessalo {

enum class Severity : uint8_t { high, medium, low };

struct SeverityRow {
  std::string_view de;         // "hoch", "mittel", "niedrig": also what reports store
  std::string_view en;         // "high", "medium", "low"
  int weight;                  // 3, 2, 1: ranks the recommendations
  std::string_view css_class;  // the class of its pill and of a log status
};

inline constexpr std::array<SeverityRow, 3> SEVERITIES{{
    {"hoch", "high", 3, "hoch"},
    {"mittel", "medium", 2, "mittel"},
    {"niedrig", "low", 1, "niedrig"},
}};

constexpr const SeverityRow& severity_row(Severity severity) {
  return SEVERITIES[static_cast<size_t>(severity)];
}

enum class Category : uint8_t {
  profile,
  astrocolibri_path,
  guider,
  plate_solving,
  camera,
  device_profile,
  filter_list,
  autofocus,
  sky_flats,
  slew_or_safety,
  cooling,
  telescope_sync,
  sequence_step,
  aborted_exposures,
  camera_polling,
  dither_plugin,
  sequencer_navigation,
  scheduler,
  missing_path,
  access,
  database,
  memory,
  general,
};
inline constexpr size_t CATEGORY_COUNT = static_cast<size_t>(Category::general) + 1;

// How the site shows a category: the colour class of its badge and its
// short label and description in both languages.
struct CategoryDisplay {
  std::string_view css_class;  // e.g. "cat-camera"
  std::string_view label_de;
  std::string_view label_en;
  std::string_view description_de;
  std::string_view description_en;
};

// The log status a category gives the logs that have it. Of several such
// categories in one log, the lowest rank decides.
struct CategoryStatus {
  int rank;
  std::string_view word;  // German in both languages of the site
  Severity severity;
};

struct CategoryRow {
  Category category;
  std::string_view name;     // German, as reports store it
  std::string_view pattern;  // found anywhere in a problem's text, without case
  std::string_view action;   // the German recommended check
  Severity severity;
  // Categories without a display entry are shown through the general one.
  std::optional<CategoryDisplay> display;
  std::optional<CategoryStatus> status;
};

// The 23 rows in the order in which their rules are tried.
std::span<const CategoryRow, CATEGORY_COUNT> category_table();

const CategoryRow& category_row(Category category);

// The row whose name is `name`, exactly or after repairing `name` (mojibake,
// stray control characters: names from older or edited analysis files);
// nullptr when no row has that name.
const CategoryRow* category_named(std::string_view name);

// `name` when a row has it (category_named), else the general category's
// name: a name no row has (from an older or edited analysis file) is
// counted and shown as the general category, once, not a row for each.
std::string_view known_category_name(std::string_view name);

// The row of the first rule whose pattern is found anywhere in `text`
// (case-insensitive). Always returns a row: the last one matches any text.
// The patterns are compiled on first use.
const CategoryRow& classify_issue(std::string_view text);

}  // namespace kessalo
