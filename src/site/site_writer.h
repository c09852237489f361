// The site writer: lays out the report website in the output folder and
// writes every page of it in German and in English, the folder list and the
// start page that forwards to the German overview.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "report/nights.h"
#include "report/report.h"
#include "site/page_records.h"
#include "base/stage_progress.h"

namespace kessalo {

// The files the site writes directly in the output folder.
inline constexpr std::string_view START_PAGE = "index.html";
inline constexpr std::string_view FOLDER_LIST = "log-ordner.txt";

// Writes the whole site for the run's reports (all of them, duplicates
// marked, in the run's order, linked to their log files by link_log_files,
// their exposures compacted and summed) and their nights (build_nights, for
// the nights page) and returns the path of the start
// page START_PAGE in `out_dir`. Rows
// are read back from the spill files one log at a time, never stored on the
// reports, and each spill file is deleted once read. Removes from the
// language folders the "suche.html" an earlier version wrote (only when it
// is that page) and the temporary files a run that died while writing left
// for one of the site's pages (remove_left_over_temporaries), and nothing
// else; the caller removes those of the output folder itself. REQUIRES: the
// caller holds the output folder. A failure
// to create a folder or write a file ends the writing with that failure;
// pages written so far stay. Detail pages of different logs and
// the summary pages are written on up to `jobs` threads; the pages do not
// depend on the number. Reports the stage "pages" through `stage_progress`:
// each log's pages are one item, the summary pages one more.
// `beside_pages`, when given, is work of the run that reads what the pages
// read and may run beside them (the data files): it is one more item of
// their schedule, started first and counted in memory as a log at
// `beside_pages_weight` bytes, and what it throws ends the writing as a
// page's failure would.
// The pages of a log whose record in `previous` (what the last run wrote,
// read_page_records) shows that they stand as they would be written are
// left alone, its rows never read; the records of this run's pages replace
// the old ones once every page is written.
std::filesystem::path write_report_site(const std::vector<Report>& reports,
                                        std::span<const Night> nights,
                                        const std::filesystem::path& out_dir,
                                        unsigned jobs = 1,
                                        const StageCallback& stage_progress = {},
                                        const std::function<void()>& beside_pages = {},
                                        int64_t beside_pages_weight = 0,
                                        const PageRecords& previous = {});

// Writes FOLDER_LIST in `out_dir`: each folder (printable_text, so a
// line break in a name cannot split its line) followed by the platform's
// line break; an empty file for an empty list.
void write_folder_list(const std::filesystem::path& out_dir,
                       const std::vector<std::string>& folders);

}  // namespace kessalo
