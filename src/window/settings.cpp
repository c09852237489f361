/*
 * Keeps the window's choices between program starts in one JSON file under the user's application
 * data folder. Loading turns the file into a JSON object and that into WindowSettings; saving runs
 * the same path backwards and replaces the whole content. Each stored folder is checked on its
 * own, so a rejected one gives way to the caller's default without touching the other. No state is
 * held here: the file's location is worked out from the environment at each load and save.
 */
#include "window/settings_file.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr std::string_view kSettingsFileName = "settings.json";

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The lower-cased components of `path` made absolute with links resolved;
// nothing when that fails.
std::optional<std::vector<std::string>> lower_components(const std::filesystem::path& path) {
  const auto resolved = try_resolved_path(path);
  if (!resolved) return std::nullopt;
  std::vector<std::string> components;
  for (const auto& part : *resolved) {
    // A trailing separator shows up as an empty last component.
    if (!part.empty()) components.push_back(to_lower(platform::path_text(part)));
  }
  return components;
}

}  // namespace

std::filesystem::path config_dir() {
  auto app_data = platform::environment("APPDATA");
  // An APPDATA that is set but empty counts as unset; otherwise the base would be an empty path
  // and the file would land relative to the current folder.
  const std::filesystem::path base = app_data && !app_data->empty()
                                         ? platform::path_from_text(*app_data)
                                         : platform::home_folder() / "AppData" / "Roaming";
  return base / "Tovimar" / APP_ID;
}

std::filesystem::path settings_file() { return config_dir() / kSettingsFileName; }

// Compares whole components, not characters, so C:\Temp2 is not inside C:\Temp, while a folder
// does count as inside itself. A path that cannot be resolved gives false.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& parent) {
  const auto inner = lower_components(path);
  const auto outer = lower_components(parent);
  // The size test must come before std::equal, which is given no end for inner and would read past
  // it if outer were longer.
  if (!inner || !outer || outer->size() > inner->size()) return false;
  return std::equal(outer->begin(), outer->end(), inner->begin());
}

bool path_looks_temporary(const std::filesystem::path& path) {
  for (const auto& part : path) {
    // Matches the start of any component in any letter case: _MEI12 counts, my_mei does not.
    if (to_lower(platform::path_text(part)).starts_with("_mei")) return true;
  }
  for (const char* variable : {"TEMP", "TMP"}) {
    auto folder = platform::environment(variable);
    if (folder && !folder->empty() && path_is_inside(path, platform::path_from_text(*folder))) {
      return true;
    }
  }
  return false;
}

Json load_settings() {
  // The window falls back to its defaults for every value it cannot read, so a
  // damaged file costs the user nothing but the remembered choices, and the
  // next save overwrites it.
  auto stored = read_json_file(settings_file());
  // Valid JSON of another kind, such as an array, is also replaced by an empty object, so callers
  // can look up keys in either case.
  return stored && stored->is_object() ? std::move(*stored) : Json::object();
}

// The fallback is returned as it is, without the checks a stored value must pass.
std::filesystem::path settings_path(const Json* value, const std::filesystem::path& fallback,
                                    bool must_exist, bool reject_temp) {
  if (!value || !value->is_string()) return fallback;
  const auto& text = value->get_ref<const std::string&>();
  if (is_blank(text)) return fallback;
  const std::filesystem::path stored = platform::path_from_text(text);
  std::error_code error;
  // With the error argument a failed lookup yields false instead of throwing, so an unreachable
  // folder also leads to the fallback.
  if (must_exist && !std::filesystem::exists(stored, error)) return fallback;
  if (reject_temp && path_looks_temporary(stored)) return fallback;
  return stored;
}

void save_settings(const Json& payload) {
  const std::filesystem::path folder = config_dir();
  // Does nothing when the folder exists and throws when it cannot be created;
  // ReporterGui::_save_settings catches that.
  std::filesystem::create_directories(folder);
  replace_file(folder / kSettingsFileName, [&payload](std::ostream& out) {
    const std::string_view line_break = platform::line_break();
    std::string text;
    append_json(text, payload, JsonStyle{.indent = 2, .line_break = line_break});
    text += line_break;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  });
}

WindowSettings window_settings_from(const Json& stored, const std::filesystem::path& default_root,
                                    const std::filesystem::path& default_output) {
  WindowSettings settings;
  const std::string language = text_of(stored, "language");
  if (language == "en") settings.language = "en";
  settings.root_dir = platform::path_text(
      settings_path(find_key(stored, "root_dir"), default_root, /*must_exist=*/true));
  // An output folder that does not exist is kept, unlike a search folder, but one in a temporary
  // place is dropped.
  settings.out_dir = platform::path_text(settings_path(
      find_key(stored, "out_dir"), default_output, /*must_exist=*/false, /*reject_temp=*/true));
  const Json* include = find_key(stored, "include_subfolders");
  // A missing key means subfolders are included.
  settings.include_subfolders = !include || flag_of(*include);
  return settings;
}

// The keys must match those read in window_settings_from, or a choice is silently forgotten.
Json settings_payload(const WindowSettings& settings) {
  Json payload = Json::object();
  payload["language"] = settings.language;
  payload["root_dir"] = settings.root_dir;
  payload["out_dir"] = settings.out_dir;
  payload["include_subfolders"] = settings.include_subfolders;
  return payload;
}

WindowSettings load_window_settings(const std::filesystem::path& default_root,
                                    const std::filesystem::path& default_output) {
  return window_settings_from(load_settings(), default_root, default_output);
}

void save_window_settings(const WindowSettings& settings) {
  save_settings(settings_payload(settings));
}

}  // namespace kessalo
