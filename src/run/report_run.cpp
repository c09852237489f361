#include "run/report_run.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

#include "analysis/exposure_spill.h"
#include "analysis/log_report.h"
#include "analysis/log_scan.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/local_time.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "run/analysis_cache.h"
#include "run/collected_reports.h"
#include "run/data_files.h"
#include "run/discovery.h"
#include "report/row_spill.h"
#include "report/spill_folder.h"
#include "report/compacted_exposures.h"
#include "report/nights.h"
#include "base/format_bytes.h"
#include "report/report_figures.h"
#include "platform/platform.h"
#include "site/site_writer.h"
#include "site/source_links.h"

namespace kessalo {

namespace {

void report_progress(const ProgressCallback& progress, std::string_view line) {
  if (progress) progress(line);
}

int64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

// Removes what runs wrote into the spill folder, and says why the folder
// stays when something else is in it.
void clear_spill_folder(const std::filesystem::path& output_folder,
                        const ProgressCallback& progress) {
  if (remove_spill_folder(output_folder)) return;
  report_progress(progress,
                  fmt::format("Left {} in place: it holds files this program did not write",
                              platform::path_text(output_folder / SPILL_FOLDER)));
}

// The data files take about as much memory while they are written as the
// pages of a log at the row limit: the database keeps its pages and its
// table of winners in a cache of 16 MiB each.
constexpr int64_t kDataFilesWeight = FULL_ROW_MAX_BYTES;

// How much of another run's lock file its refusal shows.
constexpr size_t kHolderShownChars = 200;
constexpr size_t kHolderShownBytes = 4 * kHolderShownChars + 4;

// Holds the output folder for this run, or stops it before anything there
// is changed. Two runs writing into one folder at once would delete each
// other's spill files and mix their pages; the second one is stopped rather
// than made to wait, since the first may take hours and its report is what
// the second would write anyway.
platform::File lock_output_folder(const std::filesystem::path& output_folder,
                                  const std::string& search_text) {
  const std::filesystem::path lock_file = output_folder / RUN_LOCK_FILE;
  const std::string holder =
      fmt::format("Kessalo process {}, started {}, search folder {}", platform::process_id(),
                  local_timestamp(std::time(nullptr)), search_text);
  platform::File lock = platform::try_lock_file(lock_file, holder);
  if (lock) return lock;
  // The holder's text as one short line: the file is anyone's to fill.
  std::string other = single_line(read_file_start(lock_file, kHolderShownBytes).value_or(""),
                                  kHolderShownChars);
  if (other.empty()) other = "a Kessalo process";
  throw std::runtime_error(fmt::format(
      "Another run is writing the report in {} ({}). This run stopped and changed nothing "
      "there; start it again when that run has finished.",
      platform::path_text(output_folder), other));
}

// The stored report of `log` when it still matches the file. The analysis
// file stores no rows, so only logs scanned without rows (above
// FULL_ROW_MAX_BYTES) are looked up.
const Report* reusable_report(const ReportCache& cache, const std::filesystem::path& log) {
  auto found = cache.find(path_lookup_key(log));
  if (found == cache.end() || !cache_matches(found->second, log)) return nullptr;
  return &found->second;
}

// A stored report as a scan would give it: what the run sets is set again
// by its steps. The exposures stay in the file that loading the cache moved
// them into.
Report taken_over_report(const Report& stored) {
  Report report = stored;
  report.entries.clear();
  report.row_file.clear();
  report.row_count = 0;
  report.rows_in_log = false;
  report.is_duplicate = false;
  report.duplicate_of.reset();
  report.log_file.reset();
  report.integration.clear();
  return report;
}

// The report of a log scanned without rows. Its exposures go to their file
// right after the scan, so that a long list is never held twice.
Report scanned_report(const std::filesystem::path& log,
                      const std::filesystem::path& search_folder,
                      const std::filesystem::path& exposure_file) {
  Report report = report_of_scan(scan_log(log, search_folder, /*capture_entries=*/false));
  spill_exposure_list(report.exposures, exposure_file);
  return report;
}

}  // namespace

std::filesystem::path default_root() {
  const std::filesystem::path home = platform::home_folder();
  auto local_app_data = platform::environment("LOCALAPPDATA");
  const std::filesystem::path candidates[] = {
      local_app_data && !local_app_data->empty() ? platform::path_from_text(*local_app_data)
                                                 : home / "AppData" / "Local",
      home / "Documents" / "N.I.N.A",
  };
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) return candidate;
  }
  return home;
}

std::filesystem::path default_output() {
  return resolved_path(platform::executable_path()).parent_path() / "nina-log-report";
}

CollectedReports collect_reports(const std::filesystem::path& search_folder,
                                 const std::filesystem::path& output_folder,
                                 const ProgressCallback& progress, bool include_subfolders,
                                 bool allow_empty, unsigned jobs,
                                 const StageCallback& stage_progress) {
  CollectedReports run;
  run.search_folder = resolved_path(search_folder);
  run.output_folder = resolved_path(output_folder);
  // Paths in progress lines and messages: a line break in a folder's name
  // must not split a line.
  const std::string search_text = printable_text(platform::path_text(run.search_folder));
  report_progress(progress, fmt::format("Search folder: {}", search_text));
  report_progress(progress,
                  fmt::format("Subfolders: {}", include_subfolders ? "yes" : "no"));

  if (!allow_empty) {
    std::error_code error;
    const auto status = std::filesystem::status(run.search_folder, error);
    if (!std::filesystem::is_directory(status)) {
      const bool missing = !std::filesystem::exists(status);
      report_progress(progress, "No search folder. Existing report left unchanged.");
      throw SearchFolderError(fmt::format("{}: {}", missing ? "Search folder does not exist"
                                                            : "Search path is not a folder",
                                          search_text));
    }
  }
  // The report's own folder is never searched, even when it lies below the
  // search folder: the run writes and deletes there.
  const std::filesystem::path own_folders[] = {run.output_folder / SPILL_FOLDER};
  DiscoveredLogs found = find_logs(run.search_folder, include_subfolders, own_folders);
  if (found.skipped_folders > 0) {
    report_progress(progress, fmt::format("Skipped {} folder{} that could not be read, the "
                                          "first: {}",
                                          found.skipped_folders,
                                          found.skipped_folders == 1 ? "" : "s",
                                          printable_text(found.first_skipped)));
  }
  const std::vector<std::filesystem::path> logs = std::move(found.logs);
  if (logs.empty() && !allow_empty) {
    report_progress(progress, "No NINA log files found. Existing report left unchanged.");
    throw NoLogsFoundError(fmt::format("No NINA log files found below {}", search_text));
  }

  std::filesystem::create_directories(run.output_folder);
  run.run_lock = lock_output_folder(run.output_folder, search_text);
  remove_left_over_temporaries(run.output_folder, [](std::string_view file) {
    return file == REPORT_CACHE || file == SUMMARY_CSV || file == START_PAGE ||
           file == FOLDER_LIST || file == PAGE_RECORDS || file == REPORT_INDEX;
  });
  clear_spill_folder(run.output_folder, progress);
  prepare_spill_folder(run.output_folder);
  // Stored reports hold no rows, so only logs that get none can take theirs over.
  const ReportCache cache =
      load_report_cache(run.output_folder, run.search_folder, FULL_ROW_MAX_BYTES);
  run.page_records = read_page_records(run.output_folder);

  const size_t total = logs.size();
  report_progress(progress, fmt::format("Found {} log candidates", total));
  const std::vector<std::filesystem::path> spill_files =
      row_spill_files(run.output_folder, logs);
  // Each log is looked at once, under the lock that keeps the progress
  // lines in log order; its scan then runs outside the lock.
  std::vector<const Report*> reused(total, nullptr);
  std::vector<char> with_rows(total, 0);  // not vector<bool>: set and read on different threads
  run.reports.resize(total);
  StageCounter scanned(stage_progress, RunStage::scan, static_cast<int64_t>(total));
  auto take = [&](size_t i) {
    const auto& log = logs[i];
    const int64_t size = file_size_or_zero(log);
    with_rows[i] = size <= FULL_ROW_MAX_BYTES;
    const std::string shown_path =
        printable_text(platform::path_text(log.lexically_relative(run.search_folder)));
    reused[i] = with_rows[i] ? nullptr : reusable_report(cache, log);
    if (reused[i]) {
      report_progress(progress, fmt::format("[{}/{}] cached {}", i + 1, total, shown_path));
    } else {
      report_progress(progress, fmt::format("[{}/{}] scan {} ({})", i + 1, total, shown_path,
                                            format_bytes(size)));
    }
  };
  auto work = [&](size_t i) {
    const auto& log = logs[i];
    const bool capture_entries = with_rows[i];
    Report report;
    if (reused[i]) {
      report = taken_over_report(*reused[i]);
    } else if (capture_entries && pages_may_stand(run.page_records, log)) {
      // The log's pages are likely to stand as they are; its rows are read
      // from it again should they not.
      report = scan_log_counting_rows(log, run.search_folder,
                                      log_exposure_file(run.output_folder, i));
    } else if (capture_entries) {
      report = scan_log_with_rows(log, run.search_folder, spill_files[i],
                                  log_exposure_file(run.output_folder, i));
    } else {
      report = scanned_report(log, run.search_folder, log_exposure_file(run.output_folder, i));
    }
    report.entries_limited = !capture_entries;
    report.path = platform::path_text(log);
    report.relpath = relative_log_path(log, run.search_folder);
    run.reports[i] = std::move(report);
    scanned.finish_one();
  };
  for_each_parallel(total, jobs ? jobs : default_job_count(), work, take);
  run.reused = std::count_if(reused.begin(), reused.end(), [](const Report* r) { return r; });

  mark_duplicates(run.reports);
  report_progress(progress,
                  fmt::format("Reused {} cached logs, scanned {} logs", run.reused,
                              static_cast<int64_t>(run.reports.size()) - run.reused));
  return run;
}

std::filesystem::path generate_report(const std::filesystem::path& search_folder,
                                      const std::filesystem::path& output_folder,
                                      const ProgressCallback& progress,
                                      bool include_subfolders, bool allow_empty,
                                      unsigned jobs, const StageCallback& stage_progress) {
  const unsigned threads = jobs ? jobs : default_job_count();
  platform::share_allocator_pools();
  // The data files are written beside the pages, so the stages overlap.
  const StageCallback stages = in_stage_order(stage_progress);
  CollectedReports run = collect_reports(search_folder, output_folder, progress,
                                         include_subfolders, allow_empty, threads, stages);
  // The stored reports of the previous run and the scans' buffers are freed
  // by now, and so are the analysis file's and the database's buffers
  // below; the next stage would otherwise grow beside them.
  platform::release_free_memory();
  if (std::string reason =
          remove_copied_logs_folder(run.output_folder, run.search_folder, run.reports);
      !reason.empty()) {
    report_progress(progress, fmt::format("Left {} in place: {}",
                                          platform::path_text(run.output_folder / "source-logs"),
                                          reason));
  }
  // The steps that complete the reports come before any file is written;
  // the writers only read them.
  link_log_files(run.reports);
  // The database wants every exposure as the logs reported it, which the
  // compaction below leaves in their files.
  std::vector<ExposureList> as_reported;
  as_reported.reserve(run.reports.size());
  for (const Report& report : run.reports) as_reported.push_back(report.exposures);
  const std::vector<LogImages> images = images_as_reported(run.reports, as_reported);
  // Each report counts twice: once compacted, once written.
  StageCounter analysis_file(stages, RunStage::analysis_file,
                             2 * static_cast<int64_t>(run.reports.size()));
  auto report_done = [&analysis_file] { analysis_file.finish_one(); };
  compact_run_exposures(run.reports, run.output_folder, threads, report_done);
  const std::vector<Night> nights = build_nights(run.reports);
  // The database and the data files need no page, and the pages neither of
  // them: they are written on one thread while the others write pages.
  // The refresh reads the exposures as reported, whose files then go.
  auto data_files = [&] {
    const int64_t image_metadata_rows = refresh_image_metadata(images, stages);
    remove_exposure_files(as_reported);
    save_data(run.reports, nights, run.output_folder, run.search_folder, include_subfolders,
              image_metadata_rows, report_done);
  };
  const std::filesystem::path start_page =
      write_report_site(run.reports, nights, run.output_folder, threads, stages, data_files,
                        kDataFilesWeight, run.page_records);
  clear_spill_folder(run.output_folder, progress);
  platform::release_lock_file(std::move(run.run_lock));
  return start_page;
}

}  // namespace kessalo
