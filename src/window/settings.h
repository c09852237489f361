// The per-user settings file in which the window remembers its language, its
// two folders and the subfolder choice, and the rules by which a remembered
// folder is accepted or replaced by its default. The command line never
// reads or writes it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"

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

// The content of the settings file; an empty mapping when it is missing,
// unreadable, not JSON or not a mapping. Never throws.
Json load_settings();

// The stored folder `value` (nullptr when the key is missing) or `fallback`:
// the fallback replaces a value that is not text or is blank, a path where
// nothing exists when `must_exist` is set, and a temporary place when
// `reject_temp` is set. A blank-padded text is taken untrimmed.
std::filesystem::path settings_path(const Json* value, const std::filesystem::path& fallback,
                                    bool must_exist = false, bool reject_temp = false);

// Writes the mapping `payload` as the settings file (two-blank indentation,
// non-ASCII as is, the platform's line break, one at the end), creating the
// settings folder when needed and replacing the old file atomically. Throws
// std::filesystem::filesystem_error naming the path when that fails.
void save_settings(const Json& payload);

// What the window shows and saves: the language code and the texts of its
// fields.
struct WindowSettings {
  std::string language = "de";
  std::string root_dir;
  std::string out_dir;
  bool include_subfolders = true;
};

// The window's settings from a loaded settings mapping: the language when it
// is exactly "de" or "en", else "de"; the search folder when it exists, else
// `default_root`; the output folder unless it is temporary, else
// `default_output`; the truth of the stored subfolder choice, true when
// missing.
WindowSettings window_settings_from(const Json& stored, const std::filesystem::path& default_root,
                                    const std::filesystem::path& default_output);

// The mapping save_settings writes for the window: its four keys in order.
Json settings_payload(const WindowSettings& settings);

}  // namespace kessalo
