// What the fuzz targets share: a scratch folder per process into which the
// targets that read files write their input, and the check that stops a
// run when a promised property does not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kessalo::fuzz {

// The bytes libFuzzer hands over, as text.
inline std::string_view bytes_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process below the system's temporary folder, made on
// first use and left behind on exit: libFuzzer ends the process with exit()
// or a signal, so a clean-up would rarely run.
inline const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kessalo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Points the per-user folders into the scratch folder, so that the image
// metadata database and the settings file of the fuzzed code never touch
// the user's own.
inline void use_scratch_user_folders() {
  const std::string folder = scratch_folder().string();
  setenv("LOCALAPPDATA", (folder + "/local").c_str(), 1);
  setenv("APPDATA", (folder + "/roaming").c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
}

// Replaces the file at `path` by `bytes`, creating missing folders.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// Ends the run with `what` when a property the code promises fails;
// libFuzzer keeps the input as a crash file.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace kessalo::fuzz
