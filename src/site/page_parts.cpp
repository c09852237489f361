/*
 * Builds small HTML fragments as strings and chooses the file names of the log detail pages.
 * Labels, titles and link targets pass through html_escape as they enter the markup, so callers
 * must not escape them again. A file name starts in log_slug, which gets its stem from slug_stem
 * and then tries numbered candidates. The set `used` is the one state carried between calls: names
 * are unique only among calls that share it, and the order of those calls decides which log gets
 * the plain name.
 */
#include "site/page_parts.h"

#include <utf8proc.h>

#include <fmt/format.h>

#include "base/text.h"
#include "site/finding_info.h"
#include "report/report_figures.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

constexpr size_t kSlugMaxChars = 120;

// Letters of every kind and everything with a numeric value (the number
// categories: digits in any script, Roman numerals, fractions) stay in a
// file name as they are.
bool keeps_in_slug(int32_t c) {
  if (c == '.' || c == '-' || c == '_') return true;
  // A negative value is not a code point, so it is rejected before the category lookup and ends up
  // as "_".
  if (c < 0) return false;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool ends_with_log(std::string_view name) {
  return name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".log";
}

// The relative path wins over the full path. "logs/My run.LOG" gives "My run" after the suffix is
// removed, then "My_run".
std::string slug_stem(const Report& report) {
  std::string_view name;
  const std::string& relpath = report.relpath;
  const std::string& path = report.path;
  if (!relpath.empty()) {
    name = last_path_component(relpath);
  } else if (!path.empty()) {
    name = last_path_component(path);
  } else {
    name = "log";
  }
  if (ends_with_log(name)) name.remove_suffix(4);

  std::string stem;
  size_t chars = 0;
  // The limit counts characters while `offset` counts bytes, so a cut never falls inside a
  // multi-byte letter; 120 characters can take more than 120 bytes.
  for (size_t offset = 0; offset < name.size() && chars < kSlugMaxChars; ++chars) {
    const Utf8Char c = utf8_char_at(name, offset);
    if (keeps_in_slug(c.code_point)) {
      stem.append(name.substr(offset, c.length));
    } else {
      stem += '_';
    }
    offset += c.length;
  }
  // A file called just ".log" or a path ending in a separator leaves nothing, and the page still
  // needs a name.
  return stem.empty() ? "log" : stem;
}

bool is_absolute_link(std::string_view href) {
  return href.starts_with("file:") || href.starts_with("http:") || href.starts_with("https:");
}

}  // namespace

// The result points into `path` and lives only as long as that text. A path ending in a separator
// gives an empty view.
std::string_view last_path_component(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string finding_badge(std::string_view category, std::string_view lang,
                          std::optional<int64_t> count) {
  const CategoryDisplay& display = display_for_category(category);
  std::string badge = fmt::format(R"(<span class="finding {}" title="{}">{})", display.css_class,
                                  html_escape(display_description(display, lang)),
                                  html_escape(display_label(display, lang)));
  if (count) fmt::format_to(std::back_inserter(badge), " ({})", *count);
  badge += "</span>";
  return badge;
}

std::string local_search_box(std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  return fmt::format(
      R"(<section class="search-box"><label class="small" for="localSearchInput">{}</label>)"
      R"(<input id="localSearchInput" type="search" placeholder="{}" autocomplete="off"></section>)",
      html_escape(t(UiKey::local_search)), html_escape(t(UiKey::search_placeholder)));
}

std::string source_log_link(const Report& report, std::string_view prefix,
                            std::string_view label) {
  const std::string href = report.log_file ? report.log_file->href : std::string();
  std::string text(label);
  if (text.empty() && report.log_file) text = report.log_file->name;
  if (text.empty()) text = std::string(last_path_component(report_id(report)));
  if (href.empty()) return html_escape(text);
  // The prefix is joined before escaping, so it is escaped along with the target.
  const std::string target = is_absolute_link(href) ? href : fmt::format("{}{}", prefix, href);
  return fmt::format(R"(<a class="source-link" href="{}">{}</a>)", html_escape(target),
                     html_escape(text));
}

std::string log_slug(const Report& report, std::unordered_set<std::string>& used) {
  const std::string stem = slug_stem(report);
  std::string candidate = stem + ".html";
  // Comparing in lower case keeps two pages apart on file systems that ignore case: after "a.log"
  // took "a.html", "A.log" finds "a.html" in the set and becomes "A-2.html". The suffix comes on
  // top of the character limit.
  for (int counter = 2; used.contains(to_lower(candidate)); ++counter) {
    candidate = fmt::format("{}-{}.html", stem, counter);
  }
  used.insert(to_lower(candidate));
  return candidate;
}

}  // namespace kessalo
