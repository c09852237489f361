/*
 * Each filter name is lowercased and looked up in a fixed table, and a name that isn't there draws
 * the next colour from a small palette. The returned views point into constant arrays, so they
 * outlive the call.
 */
#include "site/filter_colours.h"

#include <array>

#include "base/text.h"

namespace kessalo {

namespace {

struct FilterColour {
  std::string_view name;  // lower case
  std::string_view colour;
};

// The empty name has an entry too, so rows without a filter never use up a palette colour.
constexpr std::array<FilterColour, 17> kFilterColours = {{
    {"l", "#8d99a6"},    {"lum", "#8d99a6"},   {"luminance", "#8d99a6"}, {"r", "#d64541"},
    {"red", "#d64541"},  {"g", "#3f9e4d"},     {"green", "#3f9e4d"},     {"b", "#2f6fc4"},
    {"blue", "#2f6fc4"}, {"ha", "#a3185a"},    {"h-alpha", "#a3185a"},   {"halpha", "#a3185a"},
    {"oiii", "#11998e"}, {"o3", "#11998e"},    {"sii", "#e08a1e"},       {"s2", "#e08a1e"},
    {"", "#b8c0c8"},
}};
constexpr std::array<std::string_view, 6> kOtherColours = {"#7b3fa0", "#6d4c41", "#0097a7",
                                                           "#9e9d24", "#455a64", "#e64a19"};

}  // namespace

std::vector<std::string_view> filter_colours(std::span<const std::string> filters) {
  std::vector<std::string_view> colours;
  colours.reserve(filters.size());
  size_t others = 0;
  for (const std::string& filter : filters) {
    const std::string name = ascii_lower(filter);
    std::string_view colour;
    for (const FilterColour& known : kFilterColours) {
      if (known.name == name) colour = known.colour;
    }
    // The counter moves only for unknown names; with six palette colours, the seventh unknown name
    // gets the first one again.
    colours.push_back(colour.empty() ? kOtherColours[others++ % kOtherColours.size()] : colour);
  }
  return colours;
}

}  // namespace kessalo
