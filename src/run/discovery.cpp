#include "run/discovery.h"

#include <algorithm>
#include <array>
#include <string_view>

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

bool is_skipped(const std::vector<std::string>& components) {
  return std::any_of(components.begin(), components.end(), [](const std::string& c) {
    return std::find(kSkippedFolderNames.begin(), kSkippedFolderNames.end(), c) !=
           kSkippedFolderNames.end();
  });
}

bool has_log_extension(const std::filesystem::path& file) {
  std::string name = to_lower(platform::path_text(file.filename()));
  return name.size() >= 4 && name.ends_with(".log");
}

bool is_regular_file(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error);
}

// Regular ".log" files directly in `folder`; `accept` decides the rest.
template <typename Accept>
void take_logs_in(const std::filesystem::path& folder, Accept accept,
                  std::vector<std::filesystem::path>& found) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (has_log_extension(it->path()) && is_regular_file(*it) && accept(it->path())) {
      found.push_back(it->path());
    }
  }
}

void walk_tree(const std::filesystem::path& search_folder,
               std::vector<std::filesystem::path>& found) {
  auto root_components = lower_components(search_folder);
  if (is_skipped(root_components)) return;
  auto accept_in = [](const std::vector<std::string>& components) {
    return [&components](const std::filesystem::path& file) {
      return looks_like_nina_log(file, components);
    };
  };
  take_logs_in(search_folder, accept_in(root_components), found);

  std::error_code error;
  std::filesystem::recursive_directory_iterator it(
      search_folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (std::filesystem::recursive_directory_iterator end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;
    if (!it->is_directory(type_error) || it->is_symlink(type_error)) {
      if (it->is_symlink(type_error)) it.disable_recursion_pending();
      continue;
    }
    auto components = lower_components(it->path());
    if (is_skipped(components)) {
      it.disable_recursion_pending();
      continue;
    }
    take_logs_in(it->path(), accept_in(components), found);
  }
}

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

std::vector<std::filesystem::path> discover_logs(const std::filesystem::path& search_folder,
                                                 bool include_subfolders) {
  std::vector<std::filesystem::path> found;
  if (include_subfolders) {
    for (const auto& direct : DIRECT_LOG_FOLDERS) {
      take_logs_in(search_folder / direct, [](const std::filesystem::path&) { return true; },
                   found);
    }
    walk_tree(search_folder, found);
  } else {
    auto components = lower_components(search_folder);
    take_logs_in(search_folder,
                 [&](const std::filesystem::path& file) {
                   return looks_like_nina_log(file, components);
                 },
                 found);
  }

  std::vector<std::pair<std::string, std::filesystem::path>> keyed;
  for (const auto& path : found) {
    auto resolved = resolved_path(path);
    keyed.emplace_back(path_lookup_key(resolved), resolved);
  }
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  std::vector<std::filesystem::path> logs;
  for (auto& [key, path] : keyed) logs.push_back(std::move(path));
  return logs;
}

}  // namespace kessalo
