// Preview requests: a small JPEG of one FITS, XISF or raster image, kept in a
// preview folder under a name derived from the image's path, made once and
// reused afterwards. Every outcome is recorded in the image metadata database.
#pragma once

#include <filesystem>

namespace kessalo {

// The longer side of a preview, in pixels.
inline constexpr int PREVIEW_MAX_SIDE = 400;

// Returns the preview of the image at `image_path`: `preview_dir` (created
// with missing parents; kept relative when it is) joined with
// preview_cache_filename of the image's absolute, link-resolved path. When
// that is an existing regular file (not a link) it is returned as "cached"
// without reading the image; otherwise ".fit" and ".fits" files (any letter
// case) are rendered by fits_preview_image, ".xisf" files by
// xisf_preview_image, anything else by the image library, and the JPEG is
// written as "ok". A failure to create the folder, render or write is
// recorded as "error: io" (file system), "error: fits" or "error: xisf"
// (FITS or XISF data that cannot be shown) or "error: image" (image library)
// and then rethrown. Throws
// without recording when the image library cannot start or the database
// cannot be prepared.
std::filesystem::path generate_preview_for_image(const std::filesystem::path& image_path,
                                                 const std::filesystem::path& preview_dir);

}  // namespace kessalo
