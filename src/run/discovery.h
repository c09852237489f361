// Finding the N.I.N.A. logs below a search folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kessalo {

// The folders directly below the search folder whose ".log" files are taken
// without a name test, in this order.
extern const std::vector<std::filesystem::path> DIRECT_LOG_FOLDERS;

// True when a ".log" file looks like a N.I.N.A. log: one of its lower-cased
// folder components is exactly "nina", or its name starts with "TS-", or the
// first eight characters of its name are digits.
bool looks_like_nina_log(const std::filesystem::path& file,
                         const std::vector<std::string>& lower_folder_components);

struct DiscoveredLogs {
  // Resolved full paths without repeats, sorted by their lower-cased text.
  std::vector<std::filesystem::path> logs;
  // Folders that could not be read to their end (no permission, vanished
  // while the tree was walked, a path too long to open); the walk went on
  // without them.
  int64_t skipped_folders = 0;
  // The first of them and the system's reason, for the progress line.
  std::string first_skipped;
};

// The logs below `search_folder`. A folder that cannot be read is counted
// and passed over, and the walk goes on with the next one; a search folder
// or direct folder that does not exist gives no logs and is not counted.
// Folders named like ".git" or "leveldb" (any case) and the folders in
// `excluded` (the report's own folders, given resolved) are never entered,
// and links to folders are not followed.
DiscoveredLogs find_logs(const std::filesystem::path& search_folder, bool include_subfolders,
                         std::span<const std::filesystem::path> excluded = {});

}  // namespace kessalo
