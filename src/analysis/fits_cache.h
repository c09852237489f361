// The per-user SQLite database of image metadata: FITS and XISF header values
// kept per file size and modification time, so that an unchanged image is read only
// once, and one merged row per image path with its log origin and preview
// outcome. Every operation opens its own connection, waits up to five seconds
// for another process's lock and commits once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/exposure_values.h"
#include "analysis/exposure_spill.h"

namespace kessalo {

inline constexpr std::string_view FITS_HEADER_CACHE_NAME = "nina_fits_header_cache.sqlite";

// The database file: Tovimar/Kessalo below LOCALAPPDATA, or below the home
// folder's AppData/Local when that variable is unset or empty. Creates the
// folder (with missing parents) on every call; throws
// std::filesystem::filesystem_error when that fails.
std::filesystem::path fits_cache_path();

// Makes sure the database file, both tables, the columns added to older
// header tables and the three indexes exist. Throws SQLite::Exception whose
// message names the step and the database file, then gives the database's
// own message, when that fails; never repairs or recreates the file.
void ensure_fits_header_cache();

// The header values of the image at `image_path` (text as found in the
// log): a FITS header for ".fits" and ".fit", an XISF header for ".xisf" (any
// case). Other paths and files whose status cannot be read give all fields
// empty without touching the database.
// Serves unchanged files from the database, reads and stores the others; when
// a lookup or store fails (a lock held too long) the header is read directly.
// Throws only when the database cannot be prepared.
ExposureValues cached_fits_metadata(std::string_view image_path);

// The saved images of one log and the log they come from.
struct LogImages {
  std::string log_path;
  std::string log_relpath;
  const ExposureList* exposures = nullptr;
};

// Writes one row per distinct image path of the exposures of `logs` (the
// most complete one per path; the later one among equals) in a single
// transaction, keeping the preview columns of existing rows. Returns the
// number of rows written. Reads the exposures one at a time and keeps the
// rows gathered so far in the database, never in memory. Throws when the
// database cannot be prepared or written, naming the file as
// ensure_fits_header_cache does, or when an exposure file cannot be read;
// nothing is committed then. `log_done`, when given, is called twice per
// log: once per pass over its exposures.
int64_t cache_image_metadata(std::span<const LogImages> logs,
                             const std::function<void()>& log_done = {});

// Records the outcome of one preview request for `image_path`, creating a row
// with default metadata when the path has none. Throws only when the database
// cannot be prepared; a failed write is ignored.
void update_preview_metadata(std::string_view image_path, std::string_view preview_path,
                             std::string_view status);

// The preview file name of an image: the SHA-256 of the case-folded path
// text in 64 lower-case hex digits, then ".jpg".
std::string preview_cache_filename(std::string_view image_path);

}  // namespace kessalo
