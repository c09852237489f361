/*
 * Turns an integration summary into HTML: a stacked SVG chart, a table by night and a table by
 * target. The tables come from one regrouping step that blanks the key parts a table does not
 * show, so that entries differing only in those add up. The chart does its own grouping, because
 * it leaves out entries the tables keep. Text from the summary is escaped where it is put into the
 * markup, and all times pass through format_hms.
 */
#include "site/integration_section.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "site/filter_colours.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

// Chart geometry in SVG units.
constexpr int kPlotHeight = 140;
// The top margin holds the label of the tallest bar's time, the bottom one the first and last
// night.
constexpr int kTop = 16;
constexpr int kBottom = 22;
constexpr int kLeft = 8;
constexpr int kPlotWidth = 720;
// The minimum wins over the plot width: 400 nights at 3 units make a chart 1216 wide, not 720.
constexpr int kMinSlot = 3;
constexpr int kMaxSlot = 28;
// Folders that span years show the newest nights with light frames only,
// so that each stays a bar one can point at.
constexpr int kMaxChartNights = 400;

constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

// Rows of the nights table per row group (tbody of class row-group): years
// of nights in many filters give thousands of rows, which the browser lays
// out only while their group is on screen.
constexpr size_t kNightRowsPerGroup = 200;
constexpr std::string_view kRowGroupStart = "<tbody class=\"row-group\">\n";

std::string shown_filter(const std::string& filter, const UiTexts& t) {
  return filter.empty() ? std::string(t(UiKey::no_filter)) : filter;
}

using IntegrationList = std::vector<std::pair<IntegrationKey, IntegrationFigures>>;

// `summary` summed over what `keep` keeps of each key, in listing order.
template <typename Keep>
IntegrationList regrouped(const IntegrationSummary& summary, Keep keep) {
  // Entries whose kept keys are equal meet in one map entry and are summed there; a key for which
  // `keep` gives nothing is dropped.
  IntegrationSummary groups;
  for (const auto& [key, figures] : summary) {
    if (std::optional<IntegrationKey> kept = keep(key)) {
      add_integration_figures(groups[std::move(*kept)], figures);
    }
  }
  IntegrationList list(groups.begin(), groups.end());
  // Nights compare as text in descending order, so the empty night comes last. Where `keep`
  // blanked the night, all nights are equal and integration_order alone decides.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (a.first.night != b.first.night) return a.first.night > b.first.night;
    return integration_order(a.first, b.first);
  });
  return list;
}

// Per night, frame type and filter; the targets added up.
IntegrationList by_night(const IntegrationSummary& summary) {
  return regrouped(summary, [](const IntegrationKey& key) {
    return std::optional<IntegrationKey>(
        {.night = key.night, .target = {}, .frame_type = key.frame_type, .filter = key.filter});
  });
}

// Per frame type and filter over all nights.
IntegrationList totals_of(const IntegrationSummary& summary) {
  return regrouped(summary, [](const IntegrationKey& key) {
    return std::optional<IntegrationKey>(
        {.night = {}, .target = {}, .frame_type = key.frame_type, .filter = key.filter});
  });
}

// Light frames per target and filter over all nights, targets by name.
IntegrationList lights_by_target(const IntegrationSummary& summary) {
  IntegrationList list = regrouped(summary, [](const IntegrationKey& key) {
    if (key.frame_type != "LIGHT") return std::optional<IntegrationKey>();
    return std::optional<IntegrationKey>(
        {.night = {}, .target = key.target, .frame_type = key.frame_type, .filter = key.filter});
  });
  // Named targets first, by name; then the images taken without one.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    // False sorts before true, which puts the empty target last. The sort has to be stable, as it
    // compares targets only and relies on regrouped for the order of filters within a target.
    return std::pair(a.first.target.empty(), std::string_view(a.first.target)) <
           std::pair(b.first.target.empty(), std::string_view(b.first.target));
  });
  return list;
}

// `first_cell` goes in as it is, so the caller passes a complete cell, tags included, with its
// text already escaped.
void append_row(std::string& out, std::string_view first_cell, const IntegrationKey& key,
                const IntegrationFigures& figures) {
  fmt::format_to(Out(out),
                 "<tr>{}<td>{}</td><td>{}</td><td class=\"num\">{}</td>"
                 "<td class=\"num\">{}</td></tr>\n",
                 first_cell, html_escape(key.frame_type), html_escape(key.filter), figures.images,
                 format_hms(figures.microseconds));
}

// Leaves the table and its surrounding div open; the caller adds the bodies and closes both.
std::string table_head(std::string_view table_class, std::string_view first_head,
                       const UiTexts& t) {
  return fmt::format(
      "<div class=\"table-wrap\"><table class=\"{}\"><thead><tr><th>{}</th>"
      "<th>{}</th><th>{}</th><th class=\"num\">{}</th><th class=\"num\">{}</th></tr></thead>",
      table_class, html_escape(first_head), html_escape(t(UiKey::frame_type)),
      html_escape(t(UiKey::filter)), html_escape(t(UiKey::exposure_count)),
      html_escape(t(UiKey::integration_time)));
}

std::string summary_table(const IntegrationSummary& summary, const UiTexts& t) {
  std::string out = table_head("integration-table", t(UiKey::night), t);
  out += kRowGroupStart;
  size_t rows = 0;
  for (const auto& [key, figures] : by_night(summary)) {
    // A new group starts only when another row follows, so 200 rows stay in one group and row 201
    // opens the second, without an empty group at the end.
    if (rows > 0 && rows % kNightRowsPerGroup == 0) {
      out += "</tbody>";
      out += kRowGroupStart;
    }
    ++rows;
    append_row(out,
               fmt::format("<td class=\"nowrap\">{}</td>",
                           html_escape(key.night.empty() ? std::string(t(UiKey::no_date))
                                                         : key.night)),
               key, figures);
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
  // Light time per night and filter, nights in time order; a night without
  // light frames takes no slot.
  std::map<std::string, std::map<std::string, IntegrationFigures>> lights;
  for (const auto& [key, figures] : summary) {
    // Skipping entries without time also keeps `tallest` above zero, which the bar heights are
    // divided by.
    if (key.night.empty() || key.frame_type != "LIGHT" || figures.microseconds <= 0) continue;
    add_integration_figures(lights[key.night][key.filter], figures);
  }
  // Must be noted before the loop below drops the oldest nights, since afterwards the size no
  // longer tells.
  const bool cut = lights.size() > static_cast<size_t>(kMaxChartNights);
  while (lights.size() > static_cast<size_t>(kMaxChartNights)) lights.erase(lights.begin());
  if (lights.empty()) return "";

  // Filled in two steps: first the names, with empty colours, then the colours once all names are
  // known, because the palette colour of an unknown filter depends on its place in the whole
  // legend.
  std::map<std::string, std::string_view> colours;  // the legend, ordered by name
  int64_t tallest = 0;
  for (const auto& [night, filters] : lights) {
    IntegrationFigures sum;
    for (const auto& [filter, figures] : filters) {
      add_integration_figures(sum, figures);
      colours.emplace(filter, "");
    }
    tallest = std::max(tallest, sum.microseconds);
  }
  std::vector<std::string> legend;
  for (const auto& [filter, colour] : colours) legend.push_back(filter);
  const std::vector<std::string_view> legend_colours = filter_colours(legend);
  for (size_t i = 0; i < legend.size(); ++i) colours[legend[i]] = legend_colours[i];

  const auto nights = static_cast<int>(lights.size());
  // Ten nights would get 72 units each and are held to 28, a hundred get 7, and four hundred would
  // get 1 and are raised to 3. The bar takes three quarters of its slot, rounded down: 21, 5 and
  // 2.
  const int slot = std::clamp(kPlotWidth / nights, kMinSlot, kMaxSlot);
  const int bar = std::max(1, slot * 3 / 4);
  // A single night would need only 44 units; the lower bound leaves room for the labels.
  const int width = std::max(kLeft * 2 + slot * nights, 160);
  const int height = kTop + kPlotHeight + kBottom;
  const std::string title = html_escape(t(UiKey::integration_chart));
  std::string out = fmt::format(
      "<figure class=\"integration-chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
      "viewBox=\"0 0 {0} {1}\" width=\"{0}\" height=\"{1}\" role=\"img\" aria-label=\"{2}\">"
      "<title>{2}</title>\n<text class=\"axis\" x=\"{3}\" y=\"11\">{4}</text>"
      "<line class=\"axis\" x1=\"{3}\" y1=\"{5}\" x2=\"{6}\" y2=\"{5}\"/>\n",
      width, height, title, kLeft, format_hms(tallest), kTop + kPlotHeight, width - kLeft);
  int slot_index = 0;
  for (const auto& [night, filters] : lights) {
    // Centres the bar in its slot: with a slot of 28 and a bar of 21 the first one starts at 8 + 3
    // = 11.
    const int x = kLeft + slot_index++ * slot + (slot - bar) / 2;
    const std::string text = html_escape(night);
    fmt::format_to(Out(out), "<g class=\"integration-night\" data-night=\"{}\">", text);
    int64_t below = 0;
    for (const auto& [filter, figures] : filters) {
      // SVG y values grow downwards, so zero lies at 156 and the tallest night reaches up to 16.
      // If that night has 1 hour in one filter and 3 in the next, the first spans 156 to 121 and
      // the second 121 to 16.
      const auto y_of = [&](int64_t value) {
        return kTop + kPlotHeight -
               static_cast<int>(static_cast<double>(value) * kPlotHeight /
                                static_cast<double>(tallest));
      };
      // Both edges come from running sums, not from a rounded height, so that stacked parts meet
      // without gaps and rounding does not add up.
      const int top = y_of(below + figures.microseconds);
      const int bottom = y_of(below);
      below += figures.microseconds;
      // A part too small for a whole unit is still drawn one unit high.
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
                 kLeft, height - 6, html_escape(lights.begin()->first), width - kLeft,
                 height - 6, html_escape(lights.rbegin()->first));
  // Runs over the same map as the bars, so a filter has the same colour in both.
  for (const auto& [filter, colour] : colours) {
    fmt::format_to(Out(out),
                   "<li><span class=\"swatch\" style=\"background:{}\"></span>{}</li>", colour,
                   html_escape(shown_filter(filter, t)));
  }
  out += "</ul>";
  if (cut) {
    fmt::format_to(Out(out), "<p class=\"table-help\">{}</p>",
                   html_escape(fmt::format(fmt::runtime(t(UiKey::chart_cut)), kMaxChartNights)));
  }
  out += "</figcaption></figure>";
  return out;
}

}  // namespace

std::string light_frames_by_target(const IntegrationSummary& summary, std::string_view lang) {
  const UiTexts t = ui_texts(lang);
  const IntegrationList lights = lights_by_target(summary);
  if (lights.empty()) return "";
  std::string out =
      fmt::format("<h4>{}</h4>\n{}", html_escape(t(UiKey::target_integration)),
                  table_head("integration-targets", t(UiKey::target), t));
  out += "<tbody>\n";
  // Includes light frames without a night or without time, which the chart leaves out, so its
  // figures can exceed what the bars show.
  for (const auto& [key, figures] : lights) {
    append_row(out,
               fmt::format("<td>{}</td>", html_escape(key.target.empty()
                                                           ? std::string(t(UiKey::no_target))
                                                           : key.target)),
               key, figures);
  }
  out += "</tbody></table></div>";
  return out;
}

std::string format_hms(int64_t microseconds) {
  // Half a second rounds up: 1,499,999 gives 0:00:01 and 1,500,000 gives 0:00:02. Rounding by the
  // remainder avoids adding to a value near the type's limit. Negative input counts as zero.
  const int64_t seconds =
      std::max<int64_t>(microseconds, 0) / kMicrosecondsPerSecond +
      (std::max<int64_t>(microseconds, 0) % kMicrosecondsPerSecond >= kMicrosecondsPerSecond / 2);
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string integration_section(const IntegrationSummary& summary, std::string_view lang) {
  if (summary.empty()) return "";
  const UiTexts t = ui_texts(lang);
  int64_t untimed = 0;
  // Summed over every entry, whatever its frame type; the note at the end appears only when the
  // sum is positive.
  for (const auto& [key, figures] : summary) untimed += figures.untimed;
  std::string out = fmt::format(
      "<section class=\"integration\"><h3>{}</h3>\n<p class=\"table-help\">{}</p>\n{}\n{}",
      html_escape(t(UiKey::integration)), html_escape(t(UiKey::integration_help)),
      chart(summary, t), summary_table(summary, t));
  out += light_frames_by_target(summary, lang);
  if (untimed > 0) {
    fmt::format_to(Out(out), "\n<p class=\"integration-untimed\">{} {}</p>",
                   html_escape(t(UiKey::untimed_images)), untimed);
  }
  out += "</section>";
  return out;
}

}  // namespace kessalo
