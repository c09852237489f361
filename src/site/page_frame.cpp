/*
 * Wraps a finished page body in the common frame of head, styles, navigation, heading, tools and
 * script. page_shell writes the parts into one string in document order, and PageFrame steers
 * them: an empty link or a cleared flag leaves its part out. The one table kNavigation serves both
 * the menu and is_navigation_page, so the two cannot disagree.
 */
#include "site/page_frame.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "base/text.h"
#include "site/page_script.h"
#include "site/site_assets.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

// `file` is both the link target and the name compared with the active page. It goes into the
// markup unescaped, so it has to stay a plain file name.
struct NavEntry {
  std::string_view file;
  UiKey label;
};

// The exposures page has no entry: the exposure tool leads to it.
constexpr NavEntry kNavigation[] = {
    {"index.html", UiKey::overview},         {"befunde.html", UiKey::findings},
    {"logs.html", UiKey::logs},              {"naechte.html", UiKey::nights},
    {"empfehlungen.html", UiKey::recommendations},
    {"duplikate.html", UiKey::duplicates},   {"spalten.html", UiKey::columns},
};

using Out = std::back_insert_iterator<std::string>;

}  // namespace

// Stands between the two unnamed namespaces because it is visible outside but needs kNavigation
// declared before it. The name has to match exactly, without a folder or an anchor.
bool is_navigation_page(std::string_view file) {
  return std::any_of(std::begin(kNavigation), std::end(kNavigation),
                     [file](const NavEntry& entry) { return entry.file == file; });
}

namespace {

void append_navigation(std::string& page, const PageFrame& frame, const UiTexts& t) {
  fmt::format_to(Out(page), "<nav><strong>{}</strong>", html_escape(APP_NAME));
  for (const NavEntry& entry : kNavigation) {
    // The prefix is put in front of each file name unescaped. A page whose active name is not in
    // the table marks no entry.
    fmt::format_to(Out(page), R"(<a href="{}{}"{}>{}</a>)", frame.rel_prefix, entry.file,
                   entry.file == frame.active ? R"( class="active")" : "",
                   html_escape(t(entry.label)));
  }
  // A language other than "en" counts as German here, so the switch offers one of two languages.
  const bool german = frame.lang != "en";
  const std::string_view other_lang = german ? "en" : "de";
  // The default goes one folder up: a German logs.html links to ../en/logs.html. A page that lies
  // deeper, or whose counterpart is not named by frame.active, has to bring its own language_href.
  const std::string language_href = frame.language_href.empty()
                                        ? fmt::format("../{}/{}", other_lang, frame.active)
                                        : std::string(frame.language_href);
  fmt::format_to(Out(page), R"(<div class="lang-switch">{}<br><a href="{}">{}</a></div></nav>)",
                 html_escape(t(UiKey::language_switch)), html_escape(language_href),
                 html_escape(t(german ? UiKey::english : UiKey::german)));
}

// Empty text stands for no tool; append_header_tools relies on that to leave out the box around
// the tools.
std::string exposure_tool(const PageFrame& frame, const UiTexts& t) {
  if (frame.exposure_href.empty()) return {};
  return fmt::format(R"(<a href="{}">{}</a>)", html_escape(frame.exposure_href),
                     html_escape(t(UiKey::exposures)));
}

std::string folder_tool(const PageFrame& frame, const UiTexts& t) {
  // Both the link and the list are needed, and the pointer is tested before the loop reads through
  // it. A list without folders still gives the link, with an empty tooltip.
  if (frame.folder_href.empty() || frame.folder_list == nullptr) return {};
  std::string folders;
  for (const std::string& folder : *frame.folder_list) {
    if (!folders.empty()) folders += '\n';
    folders += html_escape(folder);
  }
  return fmt::format(
      R"(<span class="folder-hover"><a href="{}">{}</a><span class="tooltip" title="{}">{}</span></span>)",
      html_escape(frame.folder_href), html_escape(t(UiKey::folder_list)),
      html_escape(t(UiKey::folder_list_title)), folders);
}

// With the date filter bar the folder tool stands in the bar, so the head
// holds the exposure tool alone.
void append_header_tools(std::string& page, const std::string& exposure,
                         const std::string& folder, bool folder_in_head) {
  const std::string tools = folder_in_head ? exposure + folder : exposure;
  if (!tools.empty()) fmt::format_to(Out(page), R"(<div class="page-tools">{}</div>)", tools);
}

void append_date_filter(std::string& page, const PageFrame& frame, const UiTexts& t,
                        const std::string& folder) {
  const std::string min_date = html_escape(frame.min_date);
  const std::string max_date = html_escape(frame.max_date);
  // The fields start at the two ends of the range, so the first choice covers every date from
  // min_date to max_date.
  fmt::format_to(
      Out(page),
      "\n<div class=\"filterbar\">\n"
      R"(  <label>{}<input id="filterFrom" type="date" value="{}" min="{}" max="{}"></label>)"
      "\n"
      R"(  <label>{}<input id="filterTo" type="date" value="{}" min="{}" max="{}"></label>)"
      "\n",
      html_escape(t(UiKey::date_from)), min_date, min_date, max_date,
      html_escape(t(UiKey::date_to)), max_date, min_date, max_date);
  // The folder tool is finished markup from folder_tool and is not escaped again.
  if (!folder.empty()) fmt::format_to(Out(page), "  {}\n", folder);
  page += "  <div id=\"dateFilterError\" class=\"filter-error\" role=\"alert\"></div>\n</div>";
}

// The track is written empty. The label appears twice, as the name of the section for screen
// readers and as the text between the two dates.
void append_timeline(std::string& page, const PageFrame& frame, const UiTexts& t) {
  const std::string label = html_escape(t(UiKey::timeline));
  fmt::format_to(Out(page),
                 R"(<section class="timeline-panel" aria-label="{}"><div class="timeline-labels">)"
                 R"(<span>{}</span><span>{}</span><span>{}</span></div>)"
                 R"(<div id="timelineTrack" class="timeline-track"></div></section>)",
                 label, html_escape(frame.min_date), label, html_escape(frame.max_date));
}

}  // namespace

// `body` has to be finished markup, since it is inserted as it is.
std::string page_shell(const PageFrame& frame, std::string_view body) {
  const UiTexts t = ui_texts(frame.lang);
  const std::string title = html_escape(frame.title);
  const std::string exposure = exposure_tool(frame, t);
  const std::string folder = folder_tool(frame, t);

  std::string page;
  // Only a size hint that spares repeated copying while the text grows; a longer page still works,
  // as the string then reallocates.
  page.reserve(CSS.size() + SCRIPT_BEHAVIOUR.size() + body.size() + 8192);
  fmt::format_to(Out(page), "<!doctype html>\n<html lang=\"{}\">\n", frame.lang);
  fmt::format_to(Out(page),
                 R"(<head><meta charset="utf-8"><meta name="viewport" )"
                 R"(content="width=device-width, initial-scale=1"><title>{}</title><style>)",
                 title);
  page += CSS;
  page += "</style></head>\n<body><div class=\"layout\">";
  append_navigation(page, frame, t);
  page += "<main>\n";
  fmt::format_to(Out(page), R"(<div class="page-head"><h1>{}</h1>)", title);
  // The same flag decides this call and the filter bar below, so the folder tool lands in exactly
  // one of the two places.
  append_header_tools(page, exposure, folder, !frame.show_date_filter);
  page += "</div>\n";
  if (frame.show_date_filter) append_date_filter(page, frame, t, folder);
  page += '\n';
  if (frame.show_timeline) append_timeline(page, frame, t);
  page += '\n';
  page += body;
  page += "\n</main></div><script>";
  // The script follows the main part, so the elements before it are already in the document when
  // it runs. Where a data pointer is null, NO_SCRIPT_DATA is passed in its place.
  page += make_script(frame.lang,
                      frame.timeline_events ? *frame.timeline_events : NO_SCRIPT_DATA,
                      frame.min_date, frame.max_date,
                      frame.log_summary ? *frame.log_summary : NO_SCRIPT_DATA);
  page += "</script></body></html>";
  return page;
}

}  // namespace kessalo
