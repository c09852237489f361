#include "site/integration_section.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/calendar_day.h"
#include "base/text.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

struct FilterColour {
  std::string_view name;  // lower case
  std::string_view colour;
};

// Narrowband and broadband filters in the colours imagers give them.
constexpr std::array<FilterColour, 17> kFilterColours = {{
    {"l", "#8d99a6"},    {"lum", "#8d99a6"},   {"luminance", "#8d99a6"}, {"r", "#d64541"},
    {"red", "#d64541"},  {"g", "#3f9e4d"},     {"green", "#3f9e4d"},     {"b", "#2f6fc4"},
    {"blue", "#2f6fc4"}, {"ha", "#a3185a"},    {"h-alpha", "#a3185a"},   {"halpha", "#a3185a"},
    {"oiii", "#11998e"}, {"o3", "#11998e"},    {"sii", "#e08a1e"},       {"s2", "#e08a1e"},
    {"", "#b8c0c8"},
}};
constexpr std::array<std::string_view, 6> kOtherColours = {"#7b3fa0", "#6d4c41", "#0097a7",
                                                           "#9e9d24", "#455a64", "#e64a19"};

// Chart geometry in SVG units.
constexpr int kPlotHeight = 140;
constexpr int kTop = 16;
constexpr int kBottom = 22;
constexpr int kLeft = 8;
constexpr int kPlotWidth = 720;
constexpr int kMinSlot = 3;
constexpr int kMaxSlot = 28;
// A longer range shows its newest days only: one stray date years away must
// not make a page of a million empty slots.
constexpr int kMaxChartDays = 400;

constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

std::string shown_filter(const std::string& filter, const UiTexts& t) {
  return filter.empty() ? std::string(t(UiKey::no_filter)) : filter;
}

// Totals per frame type and filter in listing order.
std::vector<std::pair<IntegrationKey, IntegrationFigures>> totals_of(
    const IntegrationSummary& summary) {
  IntegrationSummary totals;
  for (const auto& [key, figures] : summary) {
    add_integration_figures(totals[{.day = "", .frame_type = key.frame_type, .filter = key.filter}],
                            figures);
  }
  std::vector<std::pair<IntegrationKey, IntegrationFigures>> list(totals.begin(), totals.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return integration_order(a.first, b.first); });
  return list;
}

// The fixed colour of a usual filter name, none for others.
std::optional<std::string_view> known_filter_colour(std::string_view filter) {
  const std::string name = ascii_lower(filter);
  for (const FilterColour& known : kFilterColours) {
    if (known.name == name) return known.colour;
  }
  return std::nullopt;
}

void append_row(std::string& out, std::string_view first_cell, const IntegrationKey& key,
                const IntegrationFigures& figures) {
  fmt::format_to(Out(out),
                 "<tr>{}<td>{}</td><td>{}</td><td class=\"num\">{}</td>"
                 "<td class=\"num\">{}</td></tr>\n",
                 first_cell, html_escape(key.frame_type), html_escape(key.filter), figures.images,
                 format_hms(figures.microseconds));
}

std::string summary_table(const IntegrationSummary& summary, const UiTexts& t) {
  std::string out = fmt::format(
      "<div class=\"table-wrap\"><table class=\"integration-table\"><thead><tr><th>{}</th>"
      "<th>{}</th><th>{}</th><th class=\"num\">{}</th><th class=\"num\">{}</th></tr></thead>"
      "<tbody>\n",
      html_escape(t(UiKey::date)), html_escape(t(UiKey::frame_type)),
      html_escape(t(UiKey::filter)), html_escape(t(UiKey::exposure_count)),
      html_escape(t(UiKey::integration_time)));
  for (const auto* group : integration_groups(summary)) {
    const std::string& day = group->first.day;
    append_row(out,
               fmt::format("<td class=\"nowrap\">{}</td>",
                           html_escape(day.empty() ? std::string(t(UiKey::no_date)) : day)),
               group->first, group->second);
  }
  out += "</tbody><tfoot>\n";
  const std::string total_cell = fmt::format("<th>{}</th>", html_escape(t(UiKey::total)));
  for (const auto& [key, figures] : totals_of(summary)) {
    append_row(out, total_cell, key, figures);
  }
  out += "</tfoot></table></div>";
  return out;
}

std::string chart(const IntegrationSummary& summary, const UiTexts& t) {
  // Light time per day and filter; the day range spans every dated image,
  // up to the newest kMaxChartDays days.
  std::map<std::chrono::sys_days, std::map<std::string, IntegrationFigures>> lights;
  std::optional<std::chrono::sys_days> first;
  std::optional<std::chrono::sys_days> last;
  for (const auto& [key, figures] : summary) {
    const auto day = parse_iso_day(key.day);
    if (!day) continue;
    first = first ? std::min(*first, *day) : *day;
    last = last ? std::max(*last, *day) : *day;
    if (key.frame_type == "LIGHT" && figures.microseconds > 0) {
      add_integration_figures(lights[*day][key.filter], figures);
    }
  }
  if (!last) return "";
  const bool cut = *last - *first >= std::chrono::days(kMaxChartDays);
  if (cut) first = *last - std::chrono::days(kMaxChartDays - 1);

  std::map<std::string, std::string_view> colours;  // the legend, ordered by name
  int64_t tallest = 0;
  for (auto it = lights.lower_bound(*first); it != lights.end(); ++it) {
    IntegrationFigures sum;
    for (const auto& [filter, figures] : it->second) {
      add_integration_figures(sum, figures);
      colours.emplace(filter, "");
    }
    tallest = std::max(tallest, sum.microseconds);
  }
  if (tallest == 0) return "";
  // Other filters take the palette's colours in the legend's order.
  size_t others = 0;
  for (auto& [filter, colour] : colours) {
    const auto known = known_filter_colour(filter);
    colour = known ? *known : kOtherColours[others++ % kOtherColours.size()];
  }

  const auto days = static_cast<int>((*last - *first).count()) + 1;
  const int slot = std::clamp(kPlotWidth / days, kMinSlot, kMaxSlot);
  const int bar = std::max(1, slot * 3 / 4);
  const int width = kLeft * 2 + slot * days;
  const int height = kTop + kPlotHeight + kBottom;
  const std::string title = html_escape(t(UiKey::integration_chart));
  std::string out = fmt::format(
      "<figure class=\"integration-chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
      "viewBox=\"0 0 {0} {1}\" width=\"{0}\" height=\"{1}\" role=\"img\" aria-label=\"{2}\">"
      "<title>{2}</title>\n<text class=\"axis\" x=\"{3}\" y=\"11\">{4}</text>"
      "<line class=\"axis\" x1=\"{3}\" y1=\"{5}\" x2=\"{6}\" y2=\"{5}\"/>\n",
      width, height, title, kLeft, format_hms(tallest), kTop + kPlotHeight, width - kLeft);
  for (int i = 0; i < days; ++i) {
    const std::chrono::sys_days day = *first + std::chrono::days(i);
    const std::string text = iso_day_text(day);
    const int x = kLeft + i * slot + (slot - bar) / 2;
    const auto found = lights.find(day);
    if (found == lights.end()) {
      fmt::format_to(Out(out),
                     "<g class=\"integration-day empty\" data-day=\"{0}\"><title>{0}: {1}</title>"
                     "<rect x=\"{2}\" y=\"{3}\" width=\"{4}\" height=\"{5}\"/></g>\n",
                     text, html_escape(t(UiKey::no_light_frames)), x, kTop, bar, kPlotHeight);
      continue;
    }
    fmt::format_to(Out(out), "<g class=\"integration-day\" data-day=\"{}\">", text);
    int64_t below = 0;
    for (const auto& [filter, figures] : found->second) {
      const auto y_of = [&](int64_t value) {
        return kTop + kPlotHeight -
               static_cast<int>(static_cast<double>(value) * kPlotHeight /
                                static_cast<double>(tallest));
      };
      const int top = y_of(below + figures.microseconds);
      const int bottom = y_of(below);
      below += figures.microseconds;
      fmt::format_to(Out(out),
                     "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\">"
                     "<title>{} {}: {} ({})</title></rect>",
                     x, top, bar, std::max(1, bottom - top), colours[filter], text,
                     html_escape(shown_filter(filter, t)), format_hms(figures.microseconds),
                     figures.images);
    }
    out += "</g>\n";
  }
  fmt::format_to(Out(out),
                 "<text class=\"axis\" x=\"{}\" y=\"{}\">{}</text>"
                 "<text class=\"axis\" x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>"
                 "</svg>\n<figcaption><ul class=\"integration-legend\">",
                 kLeft, height - 6, iso_day_text(*first), width - kLeft, height - 6,
                 iso_day_text(*last));
  for (const auto& [filter, colour] : colours) {
    fmt::format_to(Out(out),
                   "<li><span class=\"swatch\" style=\"background:{}\"></span>{}</li>", colour,
                   html_escape(shown_filter(filter, t)));
  }
  out += "</ul>";
  if (cut) {
    fmt::format_to(Out(out), "<p class=\"table-help\">{}</p>",
                   html_escape(fmt::format(fmt::runtime(t(UiKey::chart_cut)), kMaxChartDays)));
  }
  out += "</figcaption></figure>";
  return out;
}

}  // namespace

std::string format_hms(int64_t microseconds) {
  const int64_t seconds =
      std::max<int64_t>(microseconds, 0) / kMicrosecondsPerSecond +
      (std::max<int64_t>(microseconds, 0) % kMicrosecondsPerSecond >= kMicrosecondsPerSecond / 2);
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string integration_section(const IntegrationSummary& summary, std::string_view lang) {
  if (summary.empty()) return "";
  const UiTexts t = ui_texts(lang);
  int64_t untimed = 0;
  for (const auto& [key, figures] : summary) untimed += figures.untimed;
  std::string out = fmt::format(
      "<section class=\"integration\"><h3>{}</h3>\n<p class=\"table-help\">{}</p>\n{}\n{}",
      html_escape(t(UiKey::integration)), html_escape(t(UiKey::integration_help)),
      chart(summary, t), summary_table(summary, t));
  if (untimed > 0) {
    fmt::format_to(Out(out), "\n<p class=\"integration-untimed\">{} {}</p>",
                   html_escape(t(UiKey::untimed_images)), untimed);
  }
  out += "</section>";
  return out;
}

}  // namespace kessalo
