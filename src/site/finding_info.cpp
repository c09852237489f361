/*
 * Category names are looked up in the category table, and its texts and severity are returned with
 * a fallback for names without a row. The display entry is the common base: descriptions, and
 * through them most recommended checks, are read from it.
 */
#include "site/finding_info.h"

namespace kessalo {

namespace {

bool is_english(std::string_view lang) { return lang == "en"; }

}  // namespace

const CategoryDisplay& display_for_category(std::string_view category) {
  const CategoryRow* row = category_named(category);
  // A known row may still lack a display entry. It then borrows the general one, which must
  // therefore exist, yet keeps its own severity in severity_for_category.
  if (row != nullptr && row->display) return *row->display;
  return *category_row(Category::general).display;
}

std::string_view display_label(const CategoryDisplay& display, std::string_view lang) {
  return is_english(lang) ? display.label_en : display.label_de;
}

std::string_view display_description(const CategoryDisplay& display, std::string_view lang) {
  return is_english(lang) ? display.description_en : display.description_de;
}

Severity severity_for_category(std::string_view category) {
  const CategoryRow* row = category_named(category);
  return row != nullptr ? row->severity : Severity::medium;
}

std::string_view severity_label(Severity severity, std::string_view lang) {
  const SeverityRow& row = severity_row(severity);
  return is_english(lang) ? row.en : row.de;
}

std::string_view category_description(std::string_view category, std::string_view lang) {
  return display_description(display_for_category(category), lang);
}

std::string action_for_category(std::string_view category, std::string_view lang) {
  // Only German uses the row's action text.
  if (!is_english(lang)) {
    if (const CategoryRow* row = category_named(category)) return std::string(row->action);
  }
  return std::string(category_description(category, lang));
}

}  // namespace kessalo
