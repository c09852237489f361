// The night events: each message form of the pattern table proven by a
// sample line as N.I.N.A. writes it, the night a line belongs to, and how
// the scan keeps the events and gives saved images their quality.
#include "analysis/night_events.h"

#include <gtest/gtest.h>

#include "analysis/log_scan.h"

namespace kessalo {
namespace {

// The texts are compared exactly, so the rows also fix where a match stops. A target name ends
// before its RA when coordinates follow, but keeps its two trailing blanks when none do; the
// coordinates of a solve end before the position angle. Flip messages come with a hyphen or an en
// dash, and both must be recognised.
TEST(MatchNightEvent, EveryMessageFormOfTheTable) {
  struct Case {
    std::string_view message;
    NightEventKind kind;
    std::string_view detail;
    std::string_view value;
  };
  // Which number is the detail and which the value depends on the kind. For centering the detail
  // is the threshold and the value the distance; for image quality they are the star count and the
  // HFR; for a worse focus point the original HFR 2.32 and the new 3.29. The longer centering line
  // has two Distance fields, one under Offset and one under Separation, and the second, 00° 06'
  // 15", is the one to return.
  const Case cases[] = {
      {"Advanced Sequence starting", NightEventKind::sequence_start, "", ""},
      {"Advanced Sequence finished", NightEventKind::sequence_end, "", ""},
      {"Starting Category: Container, Item: DeepSkyObjectContainer, Target: M 31 RA: 00:42:44; "
       "Dec: 41° 16' 09\"; Epoch: J2000 0",
       NightEventKind::target_start, "M 31", ""},
      {"Starting Category: Container, Item: DeepSkyObjectContainer, Target: NGC 7000  ",
       NightEventKind::target_start, "NGC 7000  ", ""},
      // 3.x names the instruction; 2.x did not.
      {"Instruction Center failed after 3 attempts. Error behavior is set to AbortOnError. "
       "Aborting Sequence!",
       NightEventKind::instruction_aborted, "Center", "3"},
      {"Instruction failed after 1 attempt. Error behavior is set to AbortOnError. Aborting "
       "Sequence!",
       NightEventKind::instruction_aborted, "", "1"},
      {"Instruction Run Autofocus failed after 2 attempts. Error behavior is set to "
       "SkipInstructionSetOnError. Skipping current instruction set.",
       NightEventKind::instruction_skipped_set, "Run Autofocus", "2"},
      {"Instruction Slew failed after 1 attempt. Error behavior is set to "
       "SkipToSequenceEndInstructions. Skipping to end of sequence instructions.",
       NightEventKind::instruction_skipped_to_end, "Slew", "1"},
      {"Instruction Sky flats Ha failed after 4 attempts. Error behavior is set to "
       "ContinueOnError. Continuing.",
       NightEventKind::instruction_continued, "Sky flats Ha", "4"},
      {"Sequence run was cancelled", NightEventKind::sequence_cancelled, "", ""},
      {"Unsafe conditions detected - Interrupting current Instruction Set",
       NightEventKind::unsafe_interrupt, "", ""},
      {"Starting Category: Focuser, Item: RunAutofocus", NightEventKind::autofocus_start, "", ""},
      {"Starting AutoFocus with initial position 33398", NightEventKind::autofocus_start, "",
       "33398"},
      {"AutoFocus completed", NightEventKind::autofocus_done, "", ""},
      {"Auto Focus Failed! R² (Coefficient of determination) for Hyperbolic Fitting is below "
       "threshold. 0.42 / 0.7",
       NightEventKind::autofocus_failed,
       " R² (Coefficient of determination) for Hyperbolic Fitting is below threshold. 0.42 / 0.7",
       ""},
      {"Potentially bad auto-focus. Restoring original focus position.",
       NightEventKind::autofocus_restored, "", ""},
      {"New focus point HFR 3.29 is significantly worse than original HFR 2.32",
       NightEventKind::autofocus_worse, "2.32", "3.29"},
      {"Moving Focuser to position 33410", NightEventKind::focuser_move, "", "33410"},
      {"Meridian Flip - Initializing Meridian Flip. ", NightEventKind::flip_start, "", ""},
      {"Meridian Flip – Initializing Meridian Flip", NightEventKind::flip_start, "", ""},
      {"Meridian Flip - Stopping tracking to pass meridian", NightEventKind::flip_stop_tracking,
       "", ""},
      {"Meridian Flip - Stopping tracking to pass the meridian.",
       NightEventKind::flip_stop_tracking, "", ""},
      {"Meridian Flip - Resuming tracking after passing meridian",
       NightEventKind::flip_resume_tracking, "", ""},
      {"Meridian Flip - Recenter after meridian flip", NightEventKind::flip_recenter, "", ""},
      {"Center after meridian flip failed. Continuing without it",
       NightEventKind::flip_center_failed, "", ""},
      {"Meridian Flip failed", NightEventKind::flip_failed, "", ""},
      {"Meridian Flip – Exiting meridian flip", NightEventKind::flip_end, "", ""},
      {"Platesolve successful: Coordinates: RA: 07:05:49; Dec: -11 04' 20\"; Epoch: J2000 - "
       "Position Angle: 114.18",
       NightEventKind::platesolve_ok, "RA: 07:05:49; Dec: -11 04' 20\"; Epoch: J2000", "114.18"},
      {"Platesolve successful: Coordinates: RA: 03:56:49; Dec: -46° 10' 35\"; Epoch: J2000",
       NightEventKind::platesolve_ok, "RA: 03:56:49; Dec: -46° 10' 35\"; Epoch: J2000", ""},
      {"Platesolve failed", NightEventKind::platesolve_failed, "", ""},
      // 3.x; 2.x wrote no offset.
      {"Centering Solver - Scope Position: RA: 03:58:15; Dec: -46° 06' 45\"; Epoch: JNOW; "
       "Offset: RA: 00:00:00; Dec: 00° 00' 00\"; Distance: 00° 00' 00\"; Bearing: 00° 00' 00\"; "
       "Centering Coordinates: RA: 03:58:15; Dec: -46° 06' 45\"; Epoch: JNOW; Solved: RA: "
       "03:57:38; Dec: -46° 06' 12\"; Epoch: JNOW; Separation RA: 00:00:36; Dec: -00° 00' 33\"; "
       "Distance: 00° 06' 15\"; Bearing: 95° 03' 10\"; Threshold: 1",
       NightEventKind::centering, "1", "00° 06' 15\""},
      {"Centering Solver - Scope Position: RA: 07:07:02; Dec: -11 06' 52\"; Epoch: J2000; "
       "Centering Coordinates: RA: 07:05:49; Dec: -11 04' 20\"; Epoch: J2000; Solved: RA: "
       "07:05:49; Dec: -11 04' 21\"; Epoch: J2000; Separation RA: 00:00:00; Dec: 00 01' 19\"; "
       "Distance: 00 01' 19\"; Bearing: 180; Threshold: 2",
       NightEventKind::centering, "2", "00 01' 19\""},
      {"SafetyMonitorInfo state changed to Unsafe", NightEventKind::safety_unsafe, "", ""},
      {"SafetyMonitorInfo state changed to Safe", NightEventKind::safety_safe, "", ""},
      {"Closing dome shutter due to unsafe conditions", NightEventKind::dome_closed_unsafe, "",
       ""},
      // N.I.N.A.'s star detection, with and without the region; Hocus Focus.
      {"Average HFR: 2.0471, HFR σ: 0.6312, Detected Stars 1220", NightEventKind::image_quality,
       "1220", "2.0471"},
      {"Average HFR: 1.9, HFR σ: NaN, Detected Stars 1, Region: 0", NightEventKind::image_quality,
       "1", "1.9"},
      {"Average HFR: 1.604065807017856, HFR MAD: 0.064, Detected Stars 2318, Region: 0",
       NightEventKind::image_quality, "2318", "1.604065807017856"},
  };
  for (const Case& c : cases) {
    const auto match = match_night_event(c.message);
    ASSERT_TRUE(match) << c.message;
    EXPECT_EQ(match->kind, c.kind) << c.message;
    EXPECT_EQ(match->detail, c.detail) << c.message;
    EXPECT_EQ(match->value, c.value) << c.message;
  }
  // Near misses: four of the six open like a known message but differ further on, and must give no
  // event. The last one has the right start but no number after it.
  for (std::string_view other :
       {"", "Starting Category: Camera, Item: TakeExposure, ExposureTime 120",
        "Meridian Flip - Telescope is not tracking. Skip flip evaluation",
        "Potentially bad auto-focus. Setting focuser back to 100 and re-attempting.",
        "Saving image at C:\\a.fits", "Average HFR: n/a"}) {
    EXPECT_FALSE(match_night_event(other)) << other;
  }
}

TEST(MatchNightEvent, EveryKindHasAStoredNameThatReadsBack) {
  // The cast relies on the kinds being numbered from 0 without gaps up to NIGHT_EVENT_KINDS.
  for (size_t i = 0; i < NIGHT_EVENT_KINDS; ++i) {
    const auto kind = static_cast<NightEventKind>(i);
    // Reading the name back also catches two kinds that share a name, since one name can lead back
    // to only one of them.
    EXPECT_EQ(night_event_kind(night_event_name(kind)), kind) << i;
  }
  EXPECT_FALSE(night_event_kind("flip"));
}

TEST(NightOf, ALineBeforeNoonBelongsToTheEveningBefore) {
  // Noon is the cut: 11:59:59 on the 16th is still the night of the 15th, and 12:00:00 opens the
  // night of the 16th. Stepping back a day must cross months, leap days and years, as 2024-03-01
  // to 2024-02-29 shows. A date without a time is taken as it stands, and month 13 gives an empty
  // night.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2024-01-15T21:00:00.0000", "2024-01-15"}, {"2024-01-16T03:00:00.0000", "2024-01-15"},
      {"2024-01-16T11:59:59.9999", "2024-01-15"}, {"2024-01-16T12:00:00.0000", "2024-01-16"},
      {"2024-03-01T01:00:00", "2024-02-29"},      {"2024-01-01T00:30:00", "2023-12-31"},
      {"2024-01-16", "2024-01-16"},               {"2024-13-01T01:00:00", ""},
      {"", ""},
  };
  for (const auto& [timestamp, night] : cases) EXPECT_EQ(night_of(timestamp), night) << timestamp;
}

TEST(SecondsIntoNight, CountFromTheNoonThatOpensTheNight) {
  // 21:30:15 is 9 hours past noon plus 30 * 60 + 15 = 1815 seconds, 34215 in total. Midnight is
  // 43200, and 11:59:59.9 drops its fraction and gives 86399, the last second of a night. Hour 24,
  // minute 61, 30 February and a letter among the digits give no value. Unlike in night_of, a bare
  // date gives nothing here, since it has no time to count.
  const std::pair<std::string_view, std::optional<int32_t>> cases[] = {
      {"2024-01-15T12:00:00.0000", 0},         {"2024-01-15T21:30:15", 9 * 3600 + 1815},
      {"2024-01-16T00:00:00", 12 * 3600},      {"2024-01-16T11:59:59.9", 86399},
      {"2024-01-16T24:00:00", std::nullopt},   {"2024-01-16T10:61:00", std::nullopt},
      {"2024-02-30T21:00:00", std::nullopt},   {"2024-01-16", std::nullopt},
      {"2024-01-16T1x:00:00", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [timestamp, second] : cases) {
    EXPECT_EQ(seconds_into_night(timestamp), second) << timestamp;
  }
}

LogReport scan(std::string_view text) {
  LogReport report;
  scan_log_text(text, report, /*capture_entries=*/false);
  return report;
}

// Builds one INFO line on 2024-01-15. The date is fixed, so a time from 12:00:00 on falls into the
// night of that date. The time must be passed as hours, minutes and seconds, because the fraction
// is added here.
std::string record(std::string_view time, std::string_view message) {
  return "2024-01-15T" + std::string(time) + ".0000|INFO|X.cs|Run|1|" + std::string(message) +
         "\n";
}

TEST(ScanNightEvents, SavedImagesTakeTheQualityLoggedJustBeforeThemAndTheTarget) {
  // The order of these lines decides the result. The first image takes 2.1 and 900 from the line
  // before it. The frame with 4.5 lies inside the autofocus run, between its start and its
  // completion, so the second image must not take it. The third image takes 1.9 from a line logged
  // after the run.
  const LogReport report = scan(
      record("20:00:00", "Advanced Sequence starting") +
      record("20:00:01", "Starting Category: Container, Item: DeepSkyObjectContainer, Target: "
                         "M 31 RA: 00:42:44; Dec: 41° 16' 09\"; Epoch: J2000 0") +
      record("20:01:00", "Average HFR: 2.1, HFR σ: 0.5, Detected Stars 900") +
      record("20:01:01", "Saving image at C:\\img\\L_0001.fits") +
      // An autofocus run: its frames' quality and moves belong to the run.
      record("20:10:00", "Starting AutoFocus with initial position 1000") +
      record("20:10:01", "Moving Focuser to position 1100") +
      record("20:10:05", "Average HFR: 4.5, HFR σ: 1, Detected Stars 100") +
      record("20:10:06", "Moving Focuser to position 1050") +
      record("20:10:09", "AutoFocus completed") +
      record("20:11:00", "Saving image at C:\\img\\L_0002.fits") +
      record("20:20:00", "Average HFR: 1.9, HFR MAD: 0.1, Detected Stars 1200, Region: 0") +
      record("20:20:01", "Saving image at C:\\img\\L_0003.fits") +
      record("20:30:00", "Instruction Center failed after 1 attempt. Error behavior is set to "
                         "AbortOnError. Aborting Sequence!"));
  ASSERT_EQ(report.successful_exposures.size(), 3u);
  EXPECT_EQ(report.successful_exposures[0].hfr, "2.1");
  EXPECT_EQ(report.successful_exposures[0].stars, "900");
  EXPECT_EQ(report.successful_exposures[0].target, "M 31");
  // Empty also means that the 2.1 used by the first image is not handed on to the second.
  EXPECT_EQ(report.successful_exposures[1].hfr, "") << "an autofocus frame's quality";
  EXPECT_EQ(report.successful_exposures[2].hfr, "1.9");
  EXPECT_EQ(report.successful_exposures[2].stars, "1200");

  std::vector<std::pair<NightEventKind, std::string>> events;
  for (const NightEvent& event : report.night_log.events) {
    events.emplace_back(event.kind, event.value);
  }
  // Saved images and quality lines are not in this list, and neither are the focuser moves of the
  // run. The last move, to 1050, becomes the value of autofocus_done, whose own message carries no
  // position.
  EXPECT_EQ(events, (std::vector<std::pair<NightEventKind, std::string>>{
                        {NightEventKind::sequence_start, ""},
                        {NightEventKind::target_start, ""},
                        {NightEventKind::autofocus_start, "1000"},
                        {NightEventKind::autofocus_done, "1050"},  // the final position
                        {NightEventKind::instruction_aborted, "1"}}));
  // The failed instruction is the thirteenth record of the text, so line numbers count from 1 and
  // include lines that gave no event.
  EXPECT_EQ(report.night_log.events[4].line_number, 13);
  EXPECT_EQ(report.night_log.events[4].timestamp, "2024-01-15T20:30:00.0000");
}

TEST(ScanNightEvents, ProblemsAreCountedByNightAndCategoryAndErrorsByMinute) {
  const LogReport report = scan(
      "2024-01-15T21:00:00.0000|ERROR|Camera.cs|Capture|1|Camera not connected\n"
      "2024-01-15T21:00:40.0000|FATAL|Camera.cs|Capture|1|Camera not connected\n"
      "2024-01-16T03:00:00.0000|ERROR|Camera.cs|Capture|1|Camera not connected\n"
      "2024-01-16T21:00:00.0000|ERROR|Camera.cs|Capture|1|Camera not connected\n"
      "2024-01-16T21:30:00.0000|WARNING|X.cs|Run|1|something odd\n");
  // One row per pair of night and category: the three camera lines of the first night share a row,
  // while the night of the 16th has one for the camera error and one for the warning.
  ASSERT_EQ(report.night_log.problems.size(), 3u);
  EXPECT_EQ(report.night_log.problems[0].night, "2024-01-15");
  EXPECT_EQ(report.night_log.problems[0].count, 3) << "03:00 belongs to the night before";
  EXPECT_EQ(report.night_log.problems[1].night, "2024-01-16");
  EXPECT_EQ(report.night_log.problems[1].category, report.night_log.problems[0].category);
  EXPECT_EQ(report.night_log.problems[2].count, 1);
  // Minutes count from noon, so 21:00 is 9 * 60 = 540 and 03:00 is 15 * 60 = 900. The lines at
  // 21:00:00 and 21:00:40 fall into one minute and make its count 2, FATAL being counted together
  // with ERROR. The warning at 21:30 would stand at 570 and must be missing.
  EXPECT_EQ(report.night_log.error_minutes,
            (std::vector<NightErrorMinute>{{"2024-01-15", 9 * 60, 2},
                                           {"2024-01-15", 15 * 60, 1},
                                           {"2024-01-16", 9 * 60, 1}}))
      << "warnings are no errors";
}

TEST(ScanNightEvents, ALongLogKeepsABoundedListAndCountsTheRest) {
  std::string text;
  // Ten more events than the limit, unsafe at even i and safe at odd i, so the two counters have
  // to be added up to get the total.
  for (size_t i = 0; i < NIGHT_EVENT_LIMIT + 10; ++i) {
    text += record("21:00:00", i % 2 ? "SafetyMonitorInfo state changed to Safe"
                                     : "SafetyMonitorInfo state changed to Unsafe");
  }
  const LogReport report = scan(text);
  // The list stops growing at the limit while the counters go on, so totals have to come from
  // counts and not from the size of events.
  EXPECT_EQ(report.night_log.events.size(), NIGHT_EVENT_LIMIT);
  EXPECT_EQ(report.night_log.counts[static_cast<size_t>(NightEventKind::safety_unsafe)] +
                report.night_log.counts[static_cast<size_t>(NightEventKind::safety_safe)],
            static_cast<int64_t>(NIGHT_EVENT_LIMIT + 10));
}

}  // namespace
}  // namespace kessalo
