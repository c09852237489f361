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

// Removes the folder "source-logs" that older reports copied the logs into,
// then sets `source_log_href` (the URI of the resolved file, else its path
// text), `source_log_name` (its file name) and `source_log_relpath` (the
// report identifier) on every report whose `path` names an existing regular
// file, duplicates included; other reports lose the three keys. Throws when
// the old folder cannot be removed.
void copy_source_logs(std::vector<Json>& reports, const std::filesystem::path& out_dir);

}  // namespace kessalo
