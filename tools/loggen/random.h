// The generator's only source of chance: SplitMix64 with integer-only
// helpers. No std:: distribution is used anywhere in the generator, because
// their output may differ between standard library versions; with this
// stream one seed gives the same bytes on every platform and compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kessalo::loggen {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in [0, n); 0 when n is 0. Multiply-shift: the bias of at most
  // n / 2^64 does not matter for test data.
  uint64_t below(uint64_t n) {
    __extension__ using Wide = unsigned __int128;
    return static_cast<uint64_t>((static_cast<Wide>(next()) * n) >> 64);
  }

  // A number in [low, high]; REQUIRES: low <= high.
  int64_t between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(below(static_cast<uint64_t>(high - low) + 1));
  }

  // True with a chance of `per_mille` in 1000.
  bool chance(int per_mille) { return static_cast<int>(below(1000)) < per_mille; }

  // One element of a non-empty span.
  template <typename T>
  const T& pick(std::span<const T> items) {
    return items[below(items.size())];
  }

  // A seed for an independent stream, so that one log's content does not
  // shift when another log of the same corpus changes.
  uint64_t fork() { return next() ^ 0x6A09E667F3BCC909ull; }

 private:
  uint64_t state_;
};

}  // namespace kessalo::loggen
