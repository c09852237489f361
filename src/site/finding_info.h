// How an issue category is shown and judged: its display entry (colour
// class, short label and description in German and English), its rule, its
// severity and its recommended check. Every page and data file asks these
// functions instead of looking at category names itself; lookups work on
// the name as stored in a report and also on its repaired form.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kessalo {

struct CategoryRule;

struct FindingInfo {
  std::string_view category;   // the category name the entry belongs to
  std::string_view css_class;  // e.g. "cat-camera"
  std::string_view label_de;
  std::string_view label_en;
  std::string_view description_de;
  std::string_view description_en;
};

// The display entries in their fixed order; the last one, "Allgemeiner
// Fehler", is the general entry that stands in for every name without an
// entry of its own.
extern const std::array<FindingInfo, 18> FINDING_INFO;

// The entry of `category`: exact name first, then the first entry whose name
// equals the repaired category name, else the general entry. Never fails.
const FindingInfo& finding_info_for(std::string_view category);

// The label and description of `info` in `lang` ("en" gives English, any
// other language German).
std::string_view finding_label(const FindingInfo& info, std::string_view lang);
std::string_view finding_description(const FindingInfo& info, std::string_view lang);

// The first category rule whose repaired name equals the repaired
// `category`, or nullptr when no rule has that name (names from older
// analysis files).
const CategoryRule* rule_for_category(std::string_view category);

// "hoch", "mittel" or "niedrig": the rule's own severity when it has a valid
// one, else derived from the display class (device, camera, focus, profile,
// sequence and plate-solve classes are "hoch", all others "mittel").
std::string_view severity_for_category(std::string_view category);

// The text shown for a severity word: in English "high", "medium" or "low";
// any other word, and every word in German, comes back unchanged.
std::string severity_label(std::string_view severity, std::string_view lang);

// The display entry's description of `category` in `lang`.
std::string_view category_description(std::string_view category, std::string_view lang);

// The recommended check: in German the rule's repaired action text when a
// rule exists; otherwise (English, or no rule) the category description.
std::string action_for_category(std::string_view category, std::string_view lang);

}  // namespace kessalo
