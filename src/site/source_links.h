// The links from the site to the log files where they lie on disk. The logs
// are never copied; every report whose file exists gets an absolute file: URI
// that a browser opens from any page of the site.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kessalo {

// The file: URI of an absolute path given in its generic form (UTF-8, "/"
// between folders): "file:///C:/..." for a drive path, "file://server/..."
// for a network path, "file:///..." for a POSIX path. Every byte after the
// drive other than ASCII letters, digits, "_", ".", "-", "~" and "/" is
// percent-encoded. Nothing for a relative path.
std::optional<std::string> file_uri(std::string_view generic_path);

// Removes the folder "source-logs" of `out_dir`, into which older versions
// copied the logs, unless it may hold files they did not write: when a file
// or link stands under its name, when it overlaps `search_folder` (given
// resolved), or when a log of `reports` lies in it. Returns why it was left
// alone, or empty text when it is gone or was never there. Throws when it
// cannot be removed.
std::string remove_copied_logs_folder(const std::filesystem::path& out_dir,
                                      const std::filesystem::path& search_folder,
                                      const std::vector<Json>& reports);

// Sets `source_log_href` (the URI of the resolved file, else its path text),
// `source_log_name` (its file name) and `source_log_relpath` (the report
// identifier) on every report whose `path` names an existing regular file,
// duplicates included; other reports lose the three keys.
void link_log_files(std::vector<Json>& reports);

}  // namespace kessalo
