/*
 * Turns one night into an inline SVG figure. span_of finds the time range, TimeAxis maps seconds
 * after the night's noon to x, and y_of maps a value to y against the top of its own series, so
 * HFR and star count share the plot with separate scales. night_chart appends the pieces to one
 * string in painting order, since SVG draws later elements over earlier ones: axis, star line, HFR
 * dots, markers. The position of a filter in night.image_filters ties an image to its dots, their
 * colour and the legend entry.
 */
#include "site/night_chart.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "analysis/night_events.h"
#include "base/text.h"
#include "site/filter_colours.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

using Out = std::back_insert_iterator<std::string>;

// Geometry in SVG units: the plot, with room for the axis labels around it.
constexpr int kWidth = 720;
constexpr int kHeight = 190;
constexpr int kLeft = 10;
constexpr int kRight = 10;
constexpr int kTop = 18;
constexpr int kBottom = 22;
// The plot is 700 by 150 units, so x runs from 10 to 710 and y from 18 at the top to 168 on the
// baseline.
constexpr int kPlotWidth = kWidth - kLeft - kRight;
constexpr int kPlotHeight = kHeight - kTop - kBottom;
constexpr int kErrorTick = 8;
// A night shorter than this is drawn over this span, so that a few images
// do not stretch across the whole width.
constexpr int32_t kMinSpanSeconds = 3600;
constexpr int32_t kSecondsPerDay = 24 * 3600;

// The clock time of a second after the night's noon ("03:15").
std::string clock_of(int32_t second) {
  // Adding half a day turns seconds after noon into seconds after midnight: 54900 + 43200 = 98100,
  // less one day 11700, which prints as 03:15.
  const int32_t of_day = (second + kSecondsPerDay / 2) % kSecondsPerDay;
  return fmt::format("{:02}:{:02}", of_day / 3600, of_day / 60 % 60);
}

// Maps seconds after noon to x. The span is never below kMinSpanSeconds, which also keeps x from
// dividing by zero.
class TimeAxis {
 public:
  TimeAxis(int32_t first, int32_t last)
      : first_(first), span_(std::max(last - first, kMinSpanSeconds)) {}
  int x(int32_t second) const {
    // A time outside the span is drawn at the nearer edge. With a span of 7200, a time 1800
    // seconds after the start has the share 0.25, so x is 10 + 175 = 185.
    const double share = static_cast<double>(std::clamp(second - first_, 0, span_)) / span_;
    return kLeft + static_cast<int>(share * kPlotWidth + 0.5);
  }
  int32_t first() const { return first_; }
  // The end of the drawn axis, which can lie after the end of the night: ten minutes of images are
  // labelled with an end one hour after the start.
  int32_t last() const { return first_ + span_; }

 private:
  int32_t first_;
  int32_t span_;
};

// y of `value` on an axis from 0 at the bottom to `top` at the top.
int y_of(double value, double top) {
  // SVG y grows downwards, so the height is taken off the baseline. `top` must be above 0. Values
  // above it are capped, negative ones are not, so the callers leave those out.
  return kTop + kPlotHeight - static_cast<int>(std::min(value / top, 1.0) * kPlotHeight + 0.5);
}

struct Span {
  int32_t first = 0;
  int32_t last = 0;
};

// The night's time from its first to its last line, widened by whatever
// the chart draws.
std::optional<Span> span_of(const Night& night) {
  std::optional<Span> span;
  // A missing time is skipped. The first one found opens the span and later ones stretch it in
  // either direction, so the images need no particular order.
  const auto widen = [&](std::optional<int32_t> second) {
    if (!second) return;
    if (!span) span = Span{*second, *second};
    span->first = std::min(span->first, *second);
    span->last = std::max(span->last, *second);
  };
  widen(seconds_into_night(night.first_time));
  widen(seconds_into_night(night.last_time));
  for (const NightImage& image : night.images) widen(image.second);
  return span;
}

void append_markers(std::string& out, const Night& night, const TimeAxis& axis,
                    const UiTexts& t) {
  const int bottom = kTop + kPlotHeight;
  for (const AutofocusRun& run : night.autofocus_runs) {
    const std::optional<int32_t> second = seconds_into_night(run.start.timestamp);
    if (!second) continue;
    // A run without an outcome is drawn as a normal marker; an outcome other than "completed",
    // such as "restored", gets the failed class. For the flips below only "failed" does.
    const bool bad = !run.outcome.empty() && run.outcome != "completed";
    fmt::format_to(Out(out),
                   "<g class=\"night-af{0}\"><title>{1} {2}</title><line x1=\"{3}\" y1=\"{4}\" "
                   "x2=\"{3}\" y2=\"{5}\"/></g>\n",
                   bad ? " failed" : "", clock_of(*second), html_escape(t(UiKey::autofocus_runs)),
                   axis.x(*second), kTop, bottom);
  }
  for (const MeridianFlip& flip : night.flips) {
    const std::optional<int32_t> second = seconds_into_night(flip.start.timestamp);
    if (!second) continue;
    fmt::format_to(Out(out),
                   "<g class=\"night-flip{0}\"><title>{1} {2}</title><line x1=\"{3}\" y1=\"{4}\" "
                   "x2=\"{3}\" y2=\"{5}\"/></g>\n",
                   flip.outcome == "failed" ? " failed" : "", clock_of(*second),
                   html_escape(t(UiKey::meridian_flips)), axis.x(*second), kTop, bottom);
  }
  if (!night.error_minutes.empty()) {
    int64_t errors = 0;
    std::string ticks;
    int last_x = -1;
    for (const auto& [minute, count] : night.error_minutes) {
      errors += count;
      const int x = axis.x(minute * 60);
      // Minutes that round to the same x share one tick, as in a twelve-hour night with 720
      // minutes on 700 units. Their errors are added before this test, so the title still gives
      // the full total. The starting value -1 lies left of the plot and never matches.
      if (x == last_x) continue;
      last_x = x;
      fmt::format_to(Out(ticks), "M{} {}v{}", x, bottom, -kErrorTick);
    }
    fmt::format_to(Out(out), "<path class=\"night-errors\" d=\"{}\"><title>{}: {}</title></path>\n",
                   ticks, html_escape(t(UiKey::errors)), errors);
  }
}

}  // namespace

std::string night_chart(const Night& night, std::string_view lang) {
  const std::optional<Span> span = span_of(night);
  // Without a single usable time there is no axis to place things on, and without images, runs,
  // flips or errors only an empty frame would be left.
  if (!span || (night.images.empty() && night.autofocus_runs.empty() && night.flips.empty() &&
                night.error_minutes.empty())) {
    return "";
  }
  const UiTexts t = ui_texts(lang);
  const TimeAxis axis(span->first, span->last);
  double hfr_top = 0;
  // Starting at 0 keeps the negative number of an image without a star count out of the maximum. A
  // top that stays 0 leaves its series out, so y_of never divides by it.
  int32_t stars_top = 0;
  for (const NightImage& image : night.images) {
    hfr_top = std::max(hfr_top, static_cast<double>(image.hfr));
    stars_top = std::max(stars_top, image.stars);
  }

  const std::string title = html_escape(t(UiKey::night_chart));
  std::string out = fmt::format(
      "<figure class=\"night-chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} "
      "{1}\" width=\"{0}\" height=\"{1}\" role=\"img\" aria-label=\"{2}\"><title>{2}</title>\n"
      "<line class=\"axis\" x1=\"{3}\" y1=\"{4}\" x2=\"{5}\" y2=\"{4}\"/>\n",
      kWidth, kHeight, title, kLeft, kTop + kPlotHeight, kWidth - kRight);
  if (hfr_top > 0) {
    fmt::format_to(Out(out), "<text class=\"axis\" x=\"{}\" y=\"12\">{} {:.2f}</text>\n", kLeft,
                   html_escape(t(UiKey::hfr)), hfr_top);
  }
  if (stars_top > 0) {
    fmt::format_to(Out(out),
                   "<text class=\"axis night-stars-label\" x=\"{}\" y=\"12\" "
                   "text-anchor=\"end\">{} {}</text>\n",
                   kWidth - kRight, html_escape(t(UiKey::stars)), stars_top);
    // One line through the images with a star count, broken at the others.
    std::string line;
    bool open = false;
    std::pair<int, int> last_point;
    for (const NightImage& image : night.images) {
      if (image.stars < 0) {
        open = false;
        continue;
      }
      const std::pair<int, int> point{axis.x(image.second), y_of(image.stars, stars_top)};
      // A repeated point is dropped only inside an open line. After a gap it is written even if it
      // equals the last one, or the new piece would start at a later image.
      if (open && point == last_point) continue;
      last_point = point;
      fmt::format_to(Out(line), "{}{} {}", open ? "L" : "M", point.first, point.second);
      open = true;
    }
    fmt::format_to(Out(out), "<path class=\"night-stars\" d=\"{}\"/>\n", line);
  }
  const std::vector<std::string_view> colours = filter_colours(night.image_filters);
  if (hfr_top > 0) {
    // One path of dots per filter: a zero-length stroke with round caps; a
    // dot on the one before it is left out, so that a night of thousands of
    // short exposures stays a small page.
    std::vector<std::string> dots(night.image_filters.size());
    // Both lists are indexed by image.filter, which must be a valid position in
    // night.image_filters. Each filter is compared with its own last dot, so images of other
    // filters in between make no difference.
    std::vector<std::pair<int, int>> last(night.image_filters.size(), {-1, -1});
    for (const NightImage& image : night.images) {
      if (image.hfr <= 0) continue;
      // The factor 1.1 leaves headroom: the largest HFR is drawn 136 units above the baseline, at
      // y 32, while the highest star count reaches y 18.
      const std::pair<int, int> dot{axis.x(image.second), y_of(image.hfr, hfr_top * 1.1)};
      if (dot == last[image.filter]) continue;
      last[image.filter] = dot;
      fmt::format_to(Out(dots[image.filter]), "M{} {}h0", dot.first, dot.second);
    }
    for (size_t i = 0; i < dots.size(); ++i) {
      if (dots[i].empty()) continue;
      fmt::format_to(Out(out), "<path class=\"night-hfr\" stroke=\"{}\" d=\"{}\"/>\n", colours[i],
                     dots[i]);
    }
  }
  append_markers(out, night, axis, t);
  fmt::format_to(Out(out),
                 "<text class=\"axis\" x=\"{}\" y=\"{}\">{}</text>"
                 "<text class=\"axis\" x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>"
                 "</svg>\n<figcaption><ul class=\"integration-legend\">",
                 kLeft, kHeight - 6, clock_of(axis.first()), kWidth - kRight, kHeight - 6,
                 clock_of(axis.last()));
  for (size_t i = 0; i < night.image_filters.size(); ++i) {
    const std::string& filter = night.image_filters[i];
    fmt::format_to(Out(out), "<li><span class=\"swatch\" style=\"background:{}\"></span>{} {}</li>",
                   colours[i], html_escape(t(UiKey::hfr)),
                   html_escape(filter.empty() ? t(UiKey::no_filter) : filter));
  }
  // These four entries are written for every chart, whether or not the night has such a mark.
  for (const auto& [key, css_class] : {std::pair{UiKey::stars, "night-stars"},
                                       std::pair{UiKey::autofocus_runs, "night-af"},
                                       std::pair{UiKey::meridian_flips, "night-flip"},
                                       std::pair{UiKey::errors, "night-errors"}}) {
    fmt::format_to(Out(out), "<li><span class=\"swatch {}\"></span>{}</li>", css_class,
                   html_escape(t(key)));
  }
  out += "</ul></figcaption></figure>\n";
  return out;
}

}  // namespace kessalo
