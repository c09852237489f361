// The issue categories: an ordered table of rules, each a case-insensitive
// pattern with a German name, a severity and a German recommended check.
// The first rule whose pattern is found in a problem's text names its
// category; the last rule matches every text.
#pragma once

#include <span>
#include <string_view>

namespace kessalo {

struct CategoryRule {
  std::string_view name;
  std::string_view pattern;
  std::string_view action;
  std::string_view severity;  // "hoch", "mittel" or "niedrig"
};

// The 23 rules in the order in which they are tried.
std::span<const CategoryRule> category_rules();

// The first rule whose pattern is found anywhere in `text` (case-insensitive).
// Always returns a rule: the last one matches any text. The patterns are
// compiled on first use.
const CategoryRule& classify_issue(std::string_view text);

}  // namespace kessalo
