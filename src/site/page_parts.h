// Small pieces of markup that several pages of the site share: the finding
// badge, the link to a log file on disk, the table search box, and the file
// names of the log detail pages. Every text taken from a report or a
// category is escaped here; callers insert the results as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "report/report.h"

namespace kessalo {

// Report identifier -> file name of that log's detail page, for the logs
// that have one (the non-duplicates). Built per language by the site writer.
using DetailLinks = std::unordered_map<std::string, std::string>;

// The part of `path` after its last backslash or slash (all of it when it
// holds neither).
std::string_view last_path_component(std::string_view path);

// A span of classes "finding" and the category's colour class, titled with
// its description in `lang` and showing its label, followed by " (count)"
// when a count is given (0 included).
std::string finding_badge(std::string_view category, std::string_view lang,
                          std::optional<int64_t> count = std::nullopt);

// The search field that filters the rows marked data-search-row.
std::string local_search_box(std::string_view lang);

// A link of class "source-link" to the report's log file, labelled `label`,
// else the log file's name, else the last component of the report
// identifier. A link target that is not already a file:, http: or https:
// link is put behind `prefix` ("../" from a language folder, "../../" from
// its logs folder). Without a link (or with an empty target) the label
// alone, escaped.
std::string source_log_link(const Report& report, std::string_view prefix,
                            std::string_view label = {});

// The detail page file name of a log: its file name without ".log", every
// character that is not a letter, digit, ".", "-" or "_" turned into "_",
// cut to 120 characters, then ".html"; "-2", "-3", ... are added before
// ".html" while the name is taken in `used`, ignoring letter case. Adds the
// lower-cased result to `used`.
std::string log_slug(const Report& report, std::unordered_set<std::string>& used);

}  // namespace kessalo
