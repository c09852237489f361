// How an issue category, named as a report stores it, is shown and judged
// on the site: its display entry, severity and recommended check in the
// page's language. Every page and data file asks these functions instead of
// looking at category names itself; they work on the name as stored and
// also on its repaired form, and give the general category's entry for a
// name the program does not know (names from older analysis files).
#pragma once

#include <string>
#include <string_view>

#include "analysis/categories.h"

namespace kessalo {

// The category's own display entry, else the general category's.
const CategoryDisplay& display_for_category(std::string_view category);

// The label and description of `display` in `lang` ("en" gives English,
// any other language German).
std::string_view display_label(const CategoryDisplay& display, std::string_view lang);
std::string_view display_description(const CategoryDisplay& display, std::string_view lang);

// The category's severity; "mittel" for a name the program does not know.
Severity severity_for_category(std::string_view category);

// The word shown for a severity in `lang`: "high" or "hoch", and so on.
std::string_view severity_label(Severity severity, std::string_view lang);

// The display entry's description of `category` in `lang`.
std::string_view category_description(std::string_view category, std::string_view lang);

// The recommended check: in German the category's own check when the
// program knows the category; otherwise (English, or an unknown name) the
// category description.
std::string action_for_category(std::string_view category, std::string_view lang);

}  // namespace kessalo
