// The links from the site to the log files where they lie on disk. The logs
// are never copied; every report whose file exists gets an absolute file: URI
// that a browser opens from any page of the site.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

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
                                      std::span<const Report> reports);

// Links every report whose `path` names an existing regular file to it
// (duplicates included): `log_file` gets the URI of the resolved file (else
// the path text), the file name and the report identifier. Other reports
// lose their link.
void link_log_files(std::vector<Report>& reports);

}  // namespace kessalo
