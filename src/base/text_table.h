// Two-language text tables: each row holds one key's German and English
// text, and row i holds the key whose value is i, so that a key indexes its
// row. The site's table (site/ui_text.h) and the window's
// (window/window_text.h) are both of this form.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kessalo {

template <typename Key>
struct TextTableRow {
  Key key;
  std::string_view de;
  std::string_view en;
};

template <typename Key, size_t N>
using TextTable = std::array<TextTableRow<Key>, N>;

// True when every row stands at its key's position; for a static_assert
// beside the table.
template <typename Key, size_t N>
constexpr bool rows_follow_keys(const TextTable<Key, N>& table) {
  for (size_t i = 0; i < N; ++i) {
    if (static_cast<size_t>(table[i].key) != i) return false;
  }
  return true;
}

// The text of `key`: English when `english`, else German.
template <typename Key, size_t N>
constexpr std::string_view text_of_key(const TextTable<Key, N>& table, Key key, bool english) {
  const TextTableRow<Key>& row = table[static_cast<size_t>(key)];
  return english ? row.en : row.de;
}

}  // namespace kessalo
