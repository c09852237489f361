// Finding the N.I.N.A. logs below a search folder.
#pragma once

#include <filesystem>
#include <set>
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

// The logs below `search_folder` as resolved full paths without repeats,
// sorted by their lower-cased text. A folder that does not exist or cannot
// be read gives no logs; folders named like ".git" or "leveldb" (any case)
// are never entered, and links to folders are not followed.
std::vector<std::filesystem::path> discover_logs(const std::filesystem::path& search_folder,
                                                 bool include_subfolders = true);

}  // namespace kessalo
