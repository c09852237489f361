// Nights built from the night events of several logs: a night across
// midnight and a restart, the ways a night ends, and the runs it holds.
#include "report/nights.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/log_scan.h"

namespace kessalo {
namespace {

// What detail and value hold depends on the kind: detail is the target's name for target_start and
// the instruction's name for instruction_aborted, and value is the final position for
// autofocus_done. Both have defaults, so the tables can leave them out.
struct Line {
  std::string time;  // "2024-01-15T21:00:00"
  NightEventKind kind;
  std::string detail = {};
  std::string value = {};
};

Report log_with(std::string relpath, const std::vector<Line>& lines, int64_t line_count = 0) {
  Report report;
  report.relpath = std::move(relpath);
  int64_t line = 0;
  for (const Line& l : lines) {
    report.night_log.add({.line_number = ++line * 10, .timestamp = l.time, .kind = l.kind,
                          .detail = l.detail, .value = l.value});
  }
  // An empty list is allowed and gives a log without times; front() and back() must not be called
  // on it.
  report.first_timestamp = lines.empty() ? "" : lines.front().time;
  report.last_timestamp = lines.empty() ? "" : lines.back().time;
  // By default the log runs five lines past its last event, so two events give 25 lines. The end
  // of the log can then be told from the line of the last event.
  report.line_count = line_count ? line_count : line * 10 + 5;
  return report;
}

using K = NightEventKind;

// The first log stops without a sequence_end and the second starts 15 minutes later, as after a
// restart. Events after midnight still belong to the evening of 2024-01-15.
TEST(BuildNights, ANightAcrossMidnightAndARestartIsOneNight) {
  const std::vector<Report> reports = {
      log_with("a.log", {{"2024-01-15T20:00:00", K::sequence_start},
                         {"2024-01-15T20:01:00", K::target_start, "M 31"},
                         {"2024-01-15T20:05:00", K::autofocus_start},
                         {"2024-01-15T20:05:01", K::autofocus_start, "", "1000"},
                         {"2024-01-15T20:09:00", K::autofocus_done, "", "1050"},
                         {"2024-01-15T23:30:00", K::platesolve_failed}}),
      log_with("b.log", {{"2024-01-15T23:45:00", K::sequence_start},
                         {"2024-01-15T23:46:00", K::target_start, "M 31"},
                         {"2024-01-16T01:10:00", K::flip_start},
                         {"2024-01-16T01:12:00", K::flip_center_failed},
                         {"2024-01-16T01:15:00", K::flip_end},
                         {"2024-01-16T02:00:00", K::target_start, "NGC 7000"},
                         {"2024-01-16T02:01:00", K::platesolve_ok},
                         {"2024-01-16T04:00:00", K::sequence_end}}),
  };
  const std::vector<Night> nights = build_nights(reports);
  ASSERT_EQ(nights.size(), 1u);
  const Night& night = nights[0];
  EXPECT_EQ(night.date, "2024-01-15");
  EXPECT_EQ(night.first_time, "2024-01-15T20:00:00");
  EXPECT_EQ(night.last_time, "2024-01-16T04:00:00");
  EXPECT_EQ(night.logs, (std::vector<std::string>{"a.log", "b.log"}));
  // M 31 is started in both logs but listed once.
  EXPECT_EQ(night.targets, (std::vector<std::string>{"M 31", "NGC 7000"}));
  ASSERT_EQ(night.autofocus_runs.size(), 1u) << "the instruction and the engine start one run";
  // The starts at 20:05:00 and 20:05:01 are one run, and the autofocus_done at 20:09 closes it
  // with its position, 1050.
  EXPECT_EQ(night.autofocus_runs[0].outcome, "completed");
  EXPECT_EQ(night.autofocus_runs[0].final_position, "1050");
  ASSERT_EQ(night.flips.size(), 1u);
  EXPECT_EQ(night.flips[0].outcome, "completed");
  // The failed centering is noted on the flip but does not decide its outcome; the flip_end after
  // it still completes the flip.
  EXPECT_TRUE(night.flips[0].recenter_failed);
  EXPECT_EQ(night.platesolves_ok, 1);
  EXPECT_EQ(night.platesolves_failed, 1);
  EXPECT_EQ(night.ending, NightEnding::finished);
  EXPECT_EQ(night.ending_place.relpath, "b.log");
  EXPECT_EQ(night.ending_place.line_number, 80);
}

TEST(BuildNights, HowANightEnded) {
  struct Case {
    std::string_view label;
    std::vector<Line> lines;
    NightEnding ending;
    std::string instruction;
    int64_t line;  // of the line that tells it
  };
  const Case cases[] = {
      {"aborted by an instruction, though the sequence then finished",
       {{"2024-01-15T20:00:00", K::sequence_start},
        {"2024-01-15T22:00:00", K::instruction_continued, "Sky flats", "1"},
        {"2024-01-15T23:00:00", K::instruction_aborted, "Center", "3"},
        {"2024-01-15T23:00:01", K::sequence_end}},
       NightEnding::aborted, "Center", 30},
      {"cancelled",
       {{"2024-01-15T20:00:00", K::sequence_start},
        {"2024-01-16T01:00:00", K::sequence_cancelled},
        {"2024-01-16T01:00:01", K::sequence_end}},
       NightEnding::cancelled, "", 20},
      {"stopped as unsafe",
       {{"2024-01-15T20:00:00", K::sequence_start},
        {"2024-01-16T02:00:00", K::safety_unsafe},
        {"2024-01-16T02:00:04", K::unsafe_interrupt}},
       NightEnding::unsafe, "", 30},
      {"a log that simply stops ended unexpectedly, at its last line",
       {{"2024-01-15T20:00:00", K::sequence_start},
        {"2024-01-15T21:00:00", K::autofocus_start}},
       NightEnding::unexpected, "", 999},
      {"only the last start counts",
       {{"2024-01-15T20:00:00", K::sequence_start},
        {"2024-01-15T20:30:00", K::instruction_aborted, "Slew", "1"},
        {"2024-01-15T21:00:00", K::sequence_start},
        {"2024-01-16T05:00:00", K::sequence_end}},
       NightEnding::finished, "", 40},
      {"a night without any sequence line",
       {{"2024-01-15T20:00:00", K::platesolve_ok}},
       NightEnding::no_sequence, "", 0},
  };
  for (const Case& c : cases) {
    // The line count of 999 is far from any event's line, so the unexpected ending shows that it
    // takes the end of the log and not its last event.
    const std::vector<Report> reports = {log_with("n.log", c.lines, 999)};
    const std::vector<Night> nights = build_nights(reports);
    // The checks below index the first night, so this one must stop the test; the cases after a
    // failing one are then not run.
    ASSERT_EQ(nights.size(), 1u) << c.label;
    EXPECT_EQ(nights[0].ending, c.ending) << c.label;
    EXPECT_EQ(nights[0].ending_instruction, c.instruction) << c.label;
    EXPECT_EQ(nights[0].ending_place.line_number, c.line) << c.label;
  }
}

TEST(BuildNights, NewestFirstWithoutDuplicatesAndWithBadAutofocusRuns) {
  // The logs are given oldest first to show that the result is turned round. In old.log the first
  // run stays "worse" although the position was restored afterwards. The log new.log has only
  // safety events, and these are enough to make a night.
  std::vector<Report> reports = {
      log_with("old.log", {{"2024-01-10T21:00:00", K::autofocus_start},
                           {"2024-01-10T21:05:00", K::autofocus_worse, "2.3", "3.3"},
                           {"2024-01-10T21:05:01", K::autofocus_restored},
                           {"2024-01-10T22:00:00", K::autofocus_start, "", "500"},
                           {"2024-01-10T22:04:00", K::autofocus_failed}}),
      log_with("new.log", {{"2024-01-12T21:00:00", K::safety_unsafe},
                           {"2024-01-13T01:00:00", K::safety_safe}}),
      log_with("copy.log", {{"2024-01-20T21:00:00", K::sequence_start}}),
  };
  // Unmarked, copy.log would add a third night, the newest of all.
  reports[2].is_duplicate = true;
  const std::vector<Night> nights = build_nights(reports);
  ASSERT_EQ(nights.size(), 2u);
  EXPECT_EQ(nights[0].date, "2024-01-12");
  ASSERT_EQ(nights[0].safety.size(), 2u);
  // The second value of each pair tells whether it was safe: first the unsafe event at 21:00, then
  // the safe one at 01:00, which still belongs to the evening before.
  EXPECT_FALSE(nights[0].safety[0].second);
  EXPECT_TRUE(nights[0].safety[1].second);
  EXPECT_EQ(nights[1].date, "2024-01-10");
  ASSERT_EQ(nights[1].autofocus_runs.size(), 2u);
  EXPECT_EQ(nights[1].autofocus_runs[0].outcome, "worse");
  EXPECT_EQ(nights[1].autofocus_runs[1].outcome, "failed");
  EXPECT_FALSE(nights[1].events_limited);
}

// The two logs share one night, as 01:00 on 2024-01-16 belongs to the evening of 2024-01-15.
TEST(BuildNights, ProblemsOfOneNightAddUpOverItsLogs) {
  std::vector<Report> reports = {log_with("a.log", {{"2024-01-15T20:00:00", K::sequence_start}}),
                                 log_with("b.log", {{"2024-01-16T01:00:00", K::sequence_end}})};
  // add_problem takes the date of the night, not the time of a line. Kamera is counted twice here
  // and once in b.log, 3 in all.
  reports[0].night_log.add_problem("2024-01-15", "Kamera");
  reports[0].night_log.add_problem("2024-01-15", "Kamera");
  reports[1].night_log.add_problem("2024-01-15", "Kamera");
  reports[1].night_log.add_problem("2024-01-15", "Guider");
  // A night in which the log only had problems still counts.
  reports[1].night_log.add_problem("2024-01-16", "Guider");
  const std::vector<Night> nights = build_nights(reports);
  ASSERT_EQ(nights.size(), 2u);
  EXPECT_EQ(nights[1].problems.items,
            (std::vector<std::pair<std::string, int64_t>>{{"Kamera", 3}, {"Guider", 1}}));
  EXPECT_EQ(nights[0].date, "2024-01-16");
  // Only b.log has anything on this night, so a.log is not named.
  EXPECT_EQ(nights[0].logs, std::vector<std::string>{"b.log"});
}

// HFR and star count are passed as text, as the night has to parse them. The path stays at its
// default, so all these images share the same one; build_nights still counts each.
ExposureRecord image(std::string timestamp, std::string frame_type, std::string filter,
                     std::string hfr, std::string stars, std::string target = "") {
  return ExposureRecord{.timestamp = std::move(timestamp),
                        .exposure = "300s",
                        .filter_name = std::move(filter),
                        .frame_type = std::move(frame_type),
                        .hfr = std::move(hfr),
                        .stars = std::move(stars),
                        .target = std::move(target)};
}

TEST(BuildNights, ImagesLightFramesAndErrorMinutesForTheChart) {
  std::vector<Report> reports = {log_with("a.log", {{"2024-01-15T20:00:00", K::sequence_start}}),
                                 log_with("b.log", {})};
  // The images are deliberately out of time order: the one from 02:00 comes first, though it is
  // the last of its night. The flat at 13:00 is past noon, where the next night begins.
  reports[0].exposures.held = {
      image("2024-01-16T02:00:00", "LIGHT", "<b>OIII</b>", "1e308", "-5", "M 31"),
      image("2024-01-15T21:00:00", "LIGHT", "Ha", "2.1", "900", "M 31"),
      image("2024-01-15T21:10:00", "LIGHT", "Ha", "NaN", "880", "M 31"),
      image("2024-01-16T13:00:00", "FLAT", "Ha", "", "")};
  reports[0].night_log.add_problem("2024-01-15", "Kamera");
  // Two errors within 21:30 fall into one minute, which then has the count 2. The seconds play no
  // part.
  reports[0].night_log.add_error("2024-01-15", "2024-01-15T21:30:10");
  reports[0].night_log.add_error("2024-01-15", "2024-01-15T21:30:50");
  reports[0].night_log.add_error("2024-01-15", "2024-01-16T01:00:00");
  // The same minute from a second log of the night.
  reports[1].night_log.add_problem("2024-01-15", "Kamera");
  reports[1].night_log.add_error("2024-01-15", "2024-01-15T20:10:00");

  const std::vector<Night> nights = build_nights(reports);
  ASSERT_EQ(nights.size(), 2u);
  EXPECT_EQ(nights[0].date, "2024-01-16") << "the flat after noon";
  // The later night holds just the flat, and flats do not count as lights.
  EXPECT_TRUE(nights[0].lights.empty());
  const Night& night = nights[1];
  EXPECT_EQ(night.image_filters, (std::vector<std::string>{"<b>OIII</b>", "Ha"}));
  ASSERT_EQ(night.images.size(), 3u);
  // The filter of an image is an index into image_filters, here 0 for the OIII text and 1 for Ha.
  // The second counts from noon, so a night across midnight has rising numbers.
  const auto shown = [](const NightImage& i) {
    return std::tuple(i.second, i.filter, i.hfr, i.stars);
  };
  // 21:00 is nine hours after noon, 32400 seconds.
  EXPECT_EQ(shown(night.images[0]), std::tuple(9 * 3600, 1u, 2.1f, 900)) << "in time order";
  EXPECT_EQ(shown(night.images[1]), std::tuple(9 * 3600 + 600, 1u, -1.0f, 880))
      << "NaN is no HFR";
  // 02:00 is 14 hours after noon. The value 1e308 is too large for a float and a star count cannot
  // be negative, so both become -1, which stands for no value.
  EXPECT_EQ(shown(night.images[2]), std::tuple(14 * 3600, 0u, -1.0f, -1))
      << "absurd values are left out";
  // Images without a usable HFR or star count still add their exposure time: each has 300 seconds,
  // which makes 600,000,000 microseconds for the two Ha images.
  const IntegrationSummary lights = {
      {{.night = "2024-01-15", .target = "M 31", .frame_type = "LIGHT", .filter = "<b>OIII</b>"},
       {.images = 1, .untimed = 0, .microseconds = 300'000'000}},
      {{.night = "2024-01-15", .target = "M 31", .frame_type = "LIGHT", .filter = "Ha"},
       {.images = 2, .untimed = 0, .microseconds = 600'000'000}}};
  EXPECT_EQ(night.lights, lights);
  // Minutes count from noon as well: 20:10 is 490, 21:30 is 570 and 01:00 is 780. The list is in
  // time order although the 20:10 error comes from the second log.
  EXPECT_EQ(night.error_minutes, (std::vector<std::pair<int32_t, int64_t>>{
                                     {8 * 60 + 10, 1}, {9 * 60 + 30, 2}, {13 * 60, 1}}));
}

TEST(BuildNights, AChartTellsABoundedNumberOfFiltersApart) {
  std::vector<Report> reports = {log_with("a.log", {{"2024-01-15T20:00:00", K::sequence_start}})};
  // Eight filters more than the chart can tell apart, with one image each.
  for (size_t i = 0; i < NIGHT_CHART_FILTERS + 8; ++i) {
    reports[0].exposures.held.push_back(
        image("2024-01-15T21:00:00", "LIGHT", fmt::format("F{}", i), "2", "100"));
  }
  const std::vector<Night> nights = build_nights(reports);
  ASSERT_EQ(nights.size(), 1u);
  EXPECT_EQ(nights[0].image_filters.size(), NIGHT_CHART_FILTERS);
  // Images of the filters beyond the bound are left out of the chart, while the sums of the lights
  // below still include them.
  EXPECT_EQ(nights[0].images.size(), NIGHT_CHART_FILTERS);
  EXPECT_EQ(nights[0].lights.size(), NIGHT_CHART_FILTERS + 8) << "every light counts";
}

// A log that stops while an image is being taken: the image was never
// saved, and the night ended unexpectedly at the log's last line.
TEST(BuildNights, ALogThatEndsMidExposure) {
  // One log line in its fields, separated by bars: time, level, source, member, code line and
  // message. Each record ends its own line, so five records make a log of five lines.
  const auto record = [](std::string_view time, std::string_view message) {
    return "2024-01-15T" + std::string(time) + ".0000|INFO|X.cs|Run|1|" + std::string(message) +
           "\n";
  };
  LogReport scan;
  scan.relpath = "crash.log";
  // The HFR line comes before the line that saves its image, and its 2.5 must end up with that
  // image. The exposure on the last line has no saving line after it.
  scan_log_text(record("21:00:00", "Advanced Sequence starting") +
                    record("21:00:01", "Starting Category: Container, Item: "
                                       "DeepSkyObjectContainer, Target: M 42") +
                    record("21:01:00", "Average HFR: 2.5, HFR σ: 0.4, Detected Stars 700") +
                    record("21:01:01", "Saving image at C:\\img\\L_0001.fits") +
                    record("21:02:00", "Starting Exposure - Exposure Time: 300s; Filter: L"),
                scan, /*capture_entries=*/false);
  std::vector<Report> reports;
  // The scan is moved into the report and must not be used after this.
  reports.push_back(report_of_scan(std::move(scan)));
  const std::vector<Night> nights = build_nights(reports);
  ASSERT_EQ(nights.size(), 1u);
  EXPECT_EQ(nights[0].ending, NightEnding::unexpected);
  // The fifth and last line, where the exposure began.
  EXPECT_EQ(nights[0].ending_place.line_number, 5);
  EXPECT_EQ(nights[0].targets, std::vector<std::string>{"M 42"});
  ASSERT_EQ(nights[0].images.size(), 1u) << "only the saved image";
  EXPECT_EQ(nights[0].images[0].hfr, 2.5f);
}

}  // namespace
}  // namespace kessalo
