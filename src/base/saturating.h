// Sums of counts that cannot overflow. Counts come from files a user may
// have edited, and a sum past the largest number would otherwise turn
// negative (an error count of -9223372036854775808).
#pragma once

#include <cstdint>
#include <limits>

namespace kessalo {

// a + b, held at the largest or smallest int64_t instead of overflowing.
constexpr int64_t saturating_add(int64_t a, int64_t b) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

}  // namespace kessalo
