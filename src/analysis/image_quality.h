// The image quality N.I.N.A. logs for a saved image (its stars' half-flux
// radius and how many stars it detected), read as numbers. The exposure
// pages and the nights' charts show a value only when it reads here, so a
// damaged or absurd one ("-3", "nan", "1e308") is left out everywhere alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kessalo {

// An HFR in pixels: a plain decimal number above 0 and below HFR_LIMIT.
inline constexpr double HFR_LIMIT = 1000;
std::optional<double> hfr_value(std::string_view text);

// A star count: at most nine decimal digits.
std::optional<int32_t> star_count(std::string_view text);

}  // namespace kessalo
