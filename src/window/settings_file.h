// The settings file's JSON form: reading it tolerantly, the rules for a
// stored folder, and the mapping the window writes.
#pragma once

#include <filesystem>

#include "base/json.h"
#include "window/settings.h"

namespace kessalo {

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
