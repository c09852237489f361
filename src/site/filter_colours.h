// The colour each filter is drawn in, alike in every chart of the site:
// the usual filters in the colours imagers give them (red for R and Ha,
// teal for OIII, ...), any other name a colour of a small palette.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kessalo {

// One colour per name of `filters` (a legend's names, each once, in the
// legend's order): a known filter name's own colour, whatever its letter
// case; the others take the palette's colours in turn.
std::vector<std::string_view> filter_colours(std::span<const std::string> filters);

}  // namespace kessalo
