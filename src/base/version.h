// The program's name and version, as shown in the window title, on the
// pages and in the analysis file.
#pragma once

#include <string_view>

namespace kessalo {

inline constexpr std::string_view APP_NAME = "Kessalo";
inline constexpr std::string_view VERSION = "2026.05.22.2";

}  // namespace kessalo
