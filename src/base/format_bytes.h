// Human-readable file sizes for progress lines and pages.
#pragma once

#include <cstdint>
#include <string>

namespace kessalo {

// "0 B" .. "1023 B", then one decimal place in KB, MB, GB or TB (units of
// 1024, ties rounded to the even digit); sizes of 1024 TB and more stay
// in TB.
std::string format_bytes(int64_t size);

}  // namespace kessalo
