#include "site/site_writer.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "report/row_spill.h"
#include "report/spill_folder.h"
#include "report/report_figures.h"
#include "platform/platform.h"
#include "site/detail_pages.h"
#include "site/exposure_pages.h"
#include "site/nights_page.h"
#include "site/page_frame.h"
#include "site/page_output.h"
#include "site/page_parts.h"
#include "site/page_records.h"
#include "site/site_figures.h"
#include "site/summary_pages.h"
#include "site/ui_text.h"

namespace kessalo {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLanguages[] = {"de", "en"};


// Earlier versions wrote a search page; it goes when it is that page, and
// stays when someone put a page of that name there.
void remove_earlier_search_page(const fs::path& path) {
  const std::string start = read_file_start(path, 2048).value_or("");
  if (start.starts_with("<!doctype html>") &&
      (start.find("<title>NINA Logauswertung") != std::string::npos ||
       start.find("<title>NINA Log Analysis") != std::string::npos)) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

// A summary page may run to many megabytes (the nights of years); it is
// copied only when it needs mending.
void write_page(const fs::path& path, std::string_view page) {
  if (needs_text_repair(page)) {
    replace_text_file(path, clean_text(page));
  } else {
    replace_text_file(path, page);
  }
}

// One line, no script or style: the browser lands on the German overview.
std::string start_page() {
  return fmt::format(
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"0; url=de/index.html\"><title>{}</title></head>"
      "<body><p><a href=\"de/index.html\">Deutsch</a> \u00b7 "
      "<a href=\"en/index.html\">English</a></p></body></html>",
      html_escape(APP_NAME));
}

// A log's rows take a little more than its size in memory while its pages
// are written: its row file held whole and the markup of one section in
// each language. The items in progress, logs by their size and the others
// by what they hold, stay within this budget, so that two logs at the
// 25 MiB row limit go together only beside light work.
constexpr int64_t kPagesBytesInProgress = 64 * 1024 * 1024;

// The summary pages hold the run files' merge and one page at a time, less
// than a log at the row limit; they are weighed as one, the heaviest a log
// can be, so that the longest item of all starts first.
constexpr int64_t kSummaryPagesWeight = 25 * 1024 * 1024;

// Writes the pages of one log unless its record shows that they stand as
// they would be written; returns the record of its pages.
LogPagesRecord write_log_detail_pages(const Report& report, const std::string& slug,
                                      const SiteFigures& figures, const fs::path& out_dir,
                                      const PageRecords& previous) {
  std::string fingerprint = log_pages_fingerprint(report, slug, kLanguages, figures.folder_list);
  const auto found = previous.find(path_lookup_key(platform::path_from_text(report.path)));
  if (found != previous.end() && pages_stand(found->second, fingerprint, out_dir)) {
    remove_row_spill(report);
    return found->second;
  }
  LogPagesRecord record;
  {
    // The log's rows live only on this copy, never on the run's report.
    const DetailLog page_log = detail_log_for(report, slug);
    remove_row_spill(report);
    const std::vector<fs::path> files =
        write_log_pages(out_dir, kLanguages, page_log, figures.folder_list, slug);
    record = record_of_pages(report, std::move(fingerprint), out_dir, files);
  }
  // The memory stays with the C library for the next log: handed back
  // after each log, it cost a fifth of a run of many logs to take again.
  return record;
}

void write_summary_pages(std::span<const Report> reports, std::span<const Night> nights,
                         const DetailLinks& detail_links,
                         std::span<const CategoryStat> stats, const SiteFigures& figures,
                         const fs::path& out_dir) {
  const fs::path run_dir = out_dir / SPILL_FOLDER;
  const ExposureListing exposures = exposure_listing(reports, run_dir);
  for (std::string_view lang : kLanguages) {
    const fs::path lang_dir = out_dir / lang;
    write_page(lang_dir / "index.html", render_overview(lang, reports, stats, figures));
    write_page(lang_dir / "befunde.html", render_findings(lang, stats, figures));
    write_page(lang_dir / "logs.html", render_logs(lang, reports, detail_links, figures));
    write_page(lang_dir / std::string(NIGHTS_PAGE),
               render_nights(lang, nights, reports, detail_links, figures));
    write_exposures_pages(lang_dir, lang, exposures, figures);
    write_page(lang_dir / "empfehlungen.html", render_recommendations(lang, stats, figures));
    write_page(lang_dir / "duplikate.html", render_duplicates(lang, reports, figures));
    write_page(lang_dir / "spalten.html", render_columns(lang, figures));
  }
  remove_exposure_runs(exposures);
}

}  // namespace

void write_folder_list(const fs::path& out_dir, const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) {
    text += printable_text(folder);
    text += '\n';
  }
  replace_text_file(out_dir / FOLDER_LIST, text);
}

fs::path write_report_site(const std::vector<Report>& reports, std::span<const Night> nights,
                           const fs::path& out_dir, unsigned jobs,
                           const StageCallback& stage_progress,
                           const std::function<void()>& beside_pages,
                           int64_t beside_pages_weight, const PageRecords& previous) {
  fs::create_directories(out_dir);
  std::vector<std::string> folders = folders_with_logs(reports);
  write_folder_list(out_dir, folders);

  std::vector<const Report*> newest_active;
  for (const Report& report : reports) {
    if (!report.is_duplicate) newest_active.push_back(&report);
  }
  sort_newest_first(newest_active);
  const SiteFigures figures = site_figures(reports, std::move(folders));
  const std::vector<CategoryStat> stats = category_stats(reports);

  // The newest log with a given file name keeps the plain slug; the
  // language switch of a detail page relies on both languages using the
  // same slug.
  std::unordered_set<std::string> used_slugs;
  DetailLinks detail_links;
  std::vector<std::string> slugs;
  for (const Report* report : newest_active) {
    slugs.push_back(log_slug(*report, used_slugs));
    detail_links[report_id(*report)] = slugs.back();
  }
  // A run that died while writing left the temporary files of its pages;
  // the folders are this run's alone (the run holds them), so they can go.
  const auto is_detail_page = [&slugs](std::string_view file) {
    return std::any_of(slugs.begin(), slugs.end(), [file](const std::string& slug) {
      return file == slug || (file.ends_with(".html") && file.starts_with(slug_base(slug)) &&
                              file.substr(slug_base(slug).size()).starts_with("--"));
    });
  };
  const auto is_list_page = [](std::string_view file) {
    return is_navigation_page(file) || is_exposures_page(file);
  };
  for (std::string_view lang : kLanguages) {
    fs::create_directories(out_dir / lang / "logs");
    remove_earlier_search_page(out_dir / lang / "suche.html");
    remove_left_over_temporaries(out_dir / lang, is_list_page);
    remove_left_over_temporaries(out_dir / lang / "logs", is_detail_page);
  }
  // The detail pages of different logs and the summary pages are written
  // on several threads, each log's rows read once for both languages and
  // dropped before its thread takes the next item. Items: the work beside
  // the pages, the summary pages, each log's pages. The first two are the
  // longest and come first among equally heavy items, so that they start
  // at once and the logs' pages fill the time beside them.
  const size_t first_log = beside_pages ? 2 : 1;
  std::vector<int64_t> weights;
  if (beside_pages) weights.push_back(beside_pages_weight);
  weights.push_back(kSummaryPagesWeight);
  for (const Report* report : newest_active) {
    weights.push_back(report->entries_limited ? 0 : report->size);
  }
  StageCounter written(stage_progress, RunStage::pages,
                       static_cast<int64_t>(newest_active.size() + 1));
  std::vector<LogPagesRecord> records(newest_active.size());
  for_each_within_budget(weights, jobs, kPagesBytesInProgress, [&](size_t item) {
    if (item + 1 < first_log) {
      beside_pages();
      return;
    }
    if (item + 1 == first_log) {
      write_summary_pages(reports, nights, detail_links, stats, figures, out_dir);
    } else {
      const size_t i = item - first_log;
      records[i] =
          write_log_detail_pages(*newest_active[i], slugs[i], figures, out_dir, previous);
    }
    written.finish_one();
  });
  PageRecords now;
  for (size_t i = 0; i < newest_active.size(); ++i) {
    now[path_lookup_key(platform::path_from_text(newest_active[i]->path))] =
        std::move(records[i]);
  }
  write_page_records(out_dir, now);
  const fs::path start = out_dir / START_PAGE;
  replace_text_file(start, start_page());
  return start;
}

}  // namespace kessalo
