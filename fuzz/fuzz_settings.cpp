// The settings file with arbitrary content. Loading never throws and gives a
// mapping; the window's settings taken from it and saved again must load
// back to the same settings.
#include <cstdint>
#include <filesystem>

#include "fuzz_support.h"
#include "window/settings.h"

using namespace kessalo;

namespace {

bool same(const WindowSettings& a, const WindowSettings& b) {
  return a.language == b.language && a.root_dir == b.root_dir && a.out_dir == b.out_dir &&
         a.include_subfolders == b.include_subfolders;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_scratch_user_folders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path default_root = fuzz::scratch_folder() / "search";
  const std::filesystem::path default_output = fuzz::scratch_folder() / "report";
  fuzz::write_bytes(settings_file(), fuzz::bytes_of(data, size));

  const Json stored = load_settings();
  fuzz::require(stored.is_object(), "loaded settings are a mapping");
  const WindowSettings settings = window_settings_from(stored, default_root, default_output);
  fuzz::require(settings.language == "de" || settings.language == "en",
                "the language is one the window offers");

  save_settings(settings_payload(settings));
  fuzz::require(same(window_settings_from(load_settings(), default_root, default_output), settings),
                "saved settings load back unchanged");
  return 0;
}
