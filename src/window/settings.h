// The per-user settings file in which the window remembers its language, its
// two folders and the subfolder choice, and the rules by which a remembered
// folder is accepted or replaced by its default. The command line never
// reads or writes it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>


namespace kessalo {

// The program's folder name below the per-user application-data folders.
inline constexpr std::string_view APP_ID = "Kessalo";

// The settings folder: Tovimar/Kessalo below APPDATA, or below the home
// folder's AppData/Roaming when that variable is unset or empty.
std::filesystem::path config_dir();
// "settings.json" in the settings folder.
std::filesystem::path settings_file();

// True when `path` equals `parent` or lies below it, comparing the
// components of both (absolute, links resolved) without regard to letter
// case. Any error while resolving gives false.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& parent);

// True when a component of `path` begins with "_mei" (any case), or `path`
// lies inside the folder named by TEMP or TMP.
bool path_looks_temporary(const std::filesystem::path& path);

// What the window shows and saves: the language code and the texts of its
// fields.
struct WindowSettings {
  std::string language = "de";
  std::string root_dir;
  std::string out_dir;
  bool include_subfolders = true;
};

// The window's settings as the settings file holds them
// (window_settings_from of load_settings, settings_file.h). Never throws.
WindowSettings load_window_settings(const std::filesystem::path& default_root,
                                    const std::filesystem::path& default_output);

// Saves `settings` as the settings file (save_settings of settings_payload).
// Throws std::filesystem::filesystem_error naming the path when that fails.
void save_window_settings(const WindowSettings& settings);

}  // namespace kessalo
