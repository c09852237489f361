// A compiled PCRE2 pattern (JIT where available) with the small search
// interface the analysis needs. Patterns are kept in the program as written
// in its constant tables, named groups included; a pattern is compiled once
// and may then be searched from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct pcre2_real_code_8;

namespace kessalo {

struct RegexOptions {
  bool caseless = false;
  // Anchors the match at the start of the searched text.
  bool anchored = false;
};

// Group spans of one match. Group 0 is the whole match; an unset group is an
// empty view with a null data pointer.
struct RegexMatch {
  static constexpr size_t kMaxGroups = 16;
  std::array<std::string_view, kMaxGroups> groups{};
  size_t group_count = 0;

  std::string_view operator[](size_t i) const {
    return i < group_count ? groups[i] : std::string_view();
  }
  bool has(size_t i) const { return i < group_count && groups[i].data() != nullptr; }
};

class Regex {
 public:
  // Throws std::invalid_argument with PCRE2's message for a bad pattern.
  Regex(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Searches `subject` (bytes, treated as UTF-8 by the pattern's ASCII
  // classes) from `start`. Fills `match` when given.
  bool search(std::string_view subject, RegexMatch* match = nullptr,
              size_t start = 0) const;

  // Index of a named group; throws std::invalid_argument for unknown names.
  size_t group(std::string_view name) const;

 private:
  pcre2_real_code_8* code_;
};

}  // namespace kessalo
