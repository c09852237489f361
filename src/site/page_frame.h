// The page frame that every page of the site shares: the document head with
// the inline style sheet, the navigation column with the language switch,
// the page head with its tools, the date filter bar, the timeline panel and,
// last in the body, the inline script with the page's data.
#pragma once

#include <string>
#include <string_view>
#include <vector>


namespace kessalo {

// What one page passes to the frame. Absent lists read as empty lists;
// empty hrefs mean "no such tool".
struct PageFrame {
  std::string_view lang = {};    // "de" or "en"
  std::string_view active = {};  // file name of the page's navigation entry
  std::string_view title = {};   // plain text
  // Script data (script_data.h) of the timeline events.
  const std::string* timeline_events = nullptr;
  std::string_view min_date = {};
  std::string_view max_date = {};
  std::string_view rel_prefix = {};  // "../" on pages in a language's logs folder
  bool show_date_filter = true;
  // Script data of the log summaries.
  const std::string* log_summary = nullptr;
  // Given (even empty), the folder tool shows it in its hover box.
  const std::vector<std::string>* folder_list = nullptr;
  std::string_view folder_href = {};
  std::string_view exposure_href = {};
  // Empty: "../", the other language and "/" before `active`.
  std::string_view language_href = {};
  bool show_timeline = true;
};

// Whether `file` is one of the pages the navigation leads to ("logs.html").
bool is_navigation_page(std::string_view file);

// The whole page: the frame around `body`, which is inserted as it is.
// Every text of the frame is escaped except rel_prefix, the language code,
// the body, the style sheet and the script. Lines are joined by line feeds;
// there is none at the end.
std::string page_shell(const PageFrame& frame, std::string_view body);

}  // namespace kessalo
