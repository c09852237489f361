#include "run/discovery.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

const std::vector<std::filesystem::path> DIRECT_LOG_FOLDERS = {
    std::filesystem::path("NINA") / "Logs",
    std::filesystem::path("NINA") / "SchedulerPlugin" / "Logs",
    std::filesystem::path("OldKessalo"),
    std::filesystem::path("Template_NINA"),
};

namespace {

// Folders that hold browser caches, databases or repositories, never logs
// worth reading; compared with lower-cased path components.
constexpr std::array<std::string_view, 5> kSkippedFolderNames = {
    ".git", "codex", "leveldb", "ebwebview", "webview2cache"};

std::vector<std::string> lower_components(const std::filesystem::path& folder) {
  std::vector<std::string> components;
  for (const auto& part : folder) components.push_back(to_lower(platform::path_text(part)));
  return components;
}

bool is_skipped_name(const std::string& lower_name) {
  return std::find(kSkippedFolderNames.begin(), kSkippedFolderNames.end(), lower_name) !=
         kSkippedFolderNames.end();
}

bool is_skipped(const std::vector<std::string>& components) {
  return std::any_of(components.begin(), components.end(), is_skipped_name);
}

bool has_log_extension(const std::filesystem::path& file) {
  std::string name = to_lower(platform::path_text(file.filename()));
  return name.size() >= 4 && name.ends_with(".log");
}

// A link to a log counts as the log.
bool is_regular_file(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error);
}

// The walk over the folders, which goes on past every folder it cannot read.
// Other programs create and delete folders below the default search folder
// all the time, so a folder listed a moment ago may be gone when it is
// opened; stopping there would silently miss every log after it.
struct FolderWalk {
  DiscoveredLogs& result;
  std::vector<std::filesystem::path>& found;
  std::vector<std::string> excluded_keys;  // path_lookup_key of the folders never entered

  // Regular ".log" files directly in `folder` that `accept` takes. A folder
  // that does not exist is no failure when `must_exist` is false.
  template <typename Accept>
  void take_logs_in(const std::filesystem::path& folder, bool must_exist, Accept accept) {
    list(folder, must_exist, [&](const std::filesystem::directory_entry& entry) {
      if (has_log_extension(entry.path()) && is_regular_file(entry) && accept(entry.path())) {
        found.push_back(entry.path());
      }
    });
  }

  // The whole tree below `search_folder`, the folder itself included.
  void walk_tree(const std::filesystem::path& search_folder) {
    if (is_skipped(lower_components(search_folder))) return;
    std::vector<std::filesystem::path> pending{search_folder};
    while (!pending.empty()) {
      const std::filesystem::path folder = std::move(pending.back());
      pending.pop_back();
      const std::vector<std::string> components = lower_components(folder);
      list(folder, folder != search_folder, [&](const std::filesystem::directory_entry& entry) {
        // The kind of entry comes with the listing on most file systems;
        // where it has to be asked for, that can fail too.
        std::error_code error;
        const bool is_folder = !entry.is_symlink(error) && !error && entry.is_directory(error);
        if (error) {
          if (error != std::errc::no_such_file_or_directory) note_skipped(entry.path(), error);
          return;  // gone since it was listed
        }
        if (is_folder) {
          if (!is_skipped_name(to_lower(platform::path_text(entry.path().filename()))) &&
              !is_excluded(entry.path())) {
            pending.push_back(entry.path());
          }
        } else if (has_log_extension(entry.path()) && is_regular_file(entry) &&
                   looks_like_nina_log(entry.path(), components)) {
          found.push_back(entry.path());
        }
      });
    }
  }

  template <typename Visit>
  void list(const std::filesystem::path& folder, bool must_exist, Visit visit) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) visit(*it);
    if (!error) return;
    const bool absent = error == std::errc::no_such_file_or_directory ||
                        error == std::errc::not_a_directory;
    if (absent && !must_exist) return;
    note_skipped(folder, error);
  }

  void note_skipped(const std::filesystem::path& folder, std::error_code error) {
    if (result.skipped_folders++ == 0) {
      result.first_skipped = fmt::format("{}: {}", platform::path_text(folder), error.message());
    }
  }

  bool is_excluded(const std::filesystem::path& folder) const {
    if (excluded_keys.empty()) return false;
    return std::find(excluded_keys.begin(), excluded_keys.end(), path_lookup_key(folder)) !=
           excluded_keys.end();
  }
};

}  // namespace

bool looks_like_nina_log(const std::filesystem::path& file,
                         const std::vector<std::string>& lower_folder_components) {
  if (std::find(lower_folder_components.begin(), lower_folder_components.end(), "nina") !=
      lower_folder_components.end()) {
    return true;
  }
  std::string name = platform::path_text(file.filename());
  if (name.starts_with("TS-")) return true;
  return name.size() >= 8 &&
         std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

DiscoveredLogs find_logs(const std::filesystem::path& search_folder, bool include_subfolders,
                         std::span<const std::filesystem::path> excluded) {
  DiscoveredLogs result;
  std::vector<std::filesystem::path> found;
  FolderWalk walk{result, found, {}};
  for (const auto& folder : excluded) walk.excluded_keys.push_back(path_lookup_key(folder));
  if (include_subfolders) {
    for (const auto& direct : DIRECT_LOG_FOLDERS) {
      walk.take_logs_in(search_folder / direct, false,
                        [](const std::filesystem::path&) { return true; });
    }
    walk.walk_tree(search_folder);
  } else {
    auto components = lower_components(search_folder);
    walk.take_logs_in(search_folder, false, [&](const std::filesystem::path& file) {
      return looks_like_nina_log(file, components);
    });
  }

  std::vector<std::pair<std::string, std::filesystem::path>> keyed;
  for (const auto& path : found) {
    auto resolved = resolved_path(path);
    keyed.emplace_back(path_lookup_key(resolved), resolved);
  }
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  for (auto& [key, path] : keyed) result.logs.push_back(std::move(path));
  return result;
}

}  // namespace kessalo
