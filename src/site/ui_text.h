// The site's text table: every fixed text that the report pages show, in
// German and English side by side. A log's own content, category labels and
// status words come from elsewhere; everything else a page says is a row here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/text_table.h"
#include "base/version.h"

namespace kessalo {

// One key per row of UI, in the table's order.
enum class UiKey : unsigned char {
  overview, findings, logs, duplicates, columns, recommendations, title, created, all_logs,
  active_logs, duplicate_logs, errors, warnings, hints, date_from, date_to, folder_list,
  folder_list_title, timeline, bad_from, bad_to, bad_order, bad_range, no_errors_range,
  columns_help, severity, finding, messages, example, date, time, line, heading, nina_output,
  type, status, size, rows, duplicate, top_findings, path, duplicate_of, no_duplicates,
  no_findings, all_rows, without_errors, only_errors, all_log_rows, local_search, source_log,
  exposures, database_title, shown_logs, exposure_count, log_file, first_image, last_image,
  exposure, frame_type, filter, gain, offset, bin, width, height, exposure_path,
  language_switch, german, english, all_sections, section, records, log_selection_title,
  select_log, included, excluded, search_placeholder, search_results, recommendations_title,
  action, priority, overview_help, logs_help, detail_help, duplicates_help, full_rows_limited,
  exposures_help, database_help, preview_help, sections_help, all_sections_warning,
  log_selection_help, recommendations_help, page, exposure_pages, exposure_pages_help,
  integration, integration_help, integration_time, integration_chart, total, no_date, no_filter,
  untimed_images, chart_cut, nights, nights_help, no_nights, night_targets,
  night_ending, ending_finished, ending_aborted, ending_cancelled, ending_unsafe,
  ending_unexpected, ending_no_sequence, line_in_log, autofocus_runs, meridian_flips,
  plate_solves, safety_changes, outcome, focus_position, became_safe, became_unsafe,
  night_events_limited, recenter_failed, solved, not_solved, outcome_completed, outcome_failed,
  outcome_restored, outcome_worse, outcome_none, night_problems, hfr, stars, night, target,
  no_target, target_integration, night_chart,
  key_count  // not a text: the number of keys
};

inline constexpr size_t UI_KEY_COUNT = static_cast<size_t>(UiKey::key_count);

using UiRow = TextTableRow<UiKey>;

// Row i holds the key whose value is i; a missing row stays empty, which the
// table test reports.
extern const TextTable<UiKey, UI_KEY_COUNT> UI;

// The texts of one page language: English for "en", German for any other.
struct UiTexts {
  bool english = false;
  std::string_view operator()(UiKey key) const;
};
UiTexts ui_texts(std::string_view lang);

}  // namespace kessalo
