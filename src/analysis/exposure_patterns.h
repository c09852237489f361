// How N.I.N.A. reports a saved image and the settings behind it, as
// patterns. They are kept exactly as written here and all searched
// case-insensitively; the exposure steps of the scan only compile and
// search them.
#pragma once

#include <string_view>

namespace kessalo {

// Phrases of a record that reports a saved image. N.I.N.A. 2.0.2 to 3.0
// reports every saved image as "Finalize image and moving it to <path>".
inline constexpr std::string_view EXPOSURE_SUCCESS_RE =
    R"(\b(image saved|saved image|file saved|successfully saved|exposure completed|exposure finished|download completed|saving image|finalize image and moving it to)\b)";

// The settings of the exposure about to be taken. "Offset" may stand
// directly before its value without a colon.
inline constexpr std::string_view STARTING_EXPOSURE_RE =
    R"(Starting Exposure\s*-\s*Exposure Time:\s*(?P<exposure>[^;]*);\s*Filter:\s*(?P<filter>[^;]*);\s*Gain:\s*(?P<gain>[^;]*);\s*Offset\s*:?\s*(?P<offset>[^;]*);\s*Binning:\s*(?P<binning>[^;]*);?)";

// The size of the processed image, as "W x H" or as "Width: W ... Height: H".
inline constexpr std::string_view PROCESSED_IMAGE_RE =
    R"(Processed Image.*?(?P<width>\d{3,6})\s*(?:x|X|\*)\s*(?P<height>\d{3,6})|Processed Image.*?Width\s*[:=]\s*(?P<width2>\d{3,6}).*?Height\s*[:=]\s*(?P<height2>\d{3,6}))";

// A frame type word that touches no ASCII letter or digit (an underscore,
// a dot or a blank may touch it): Flat_001 names FLAT, DARKFLAT nothing.
inline constexpr std::string_view FRAME_TYPE_RE =
    R"((?<![A-Z0-9])(LIGHT|BIAS|FLAT|DARK)(?![A-Z0-9]))";

// The first Windows path of an image file. Folder and file name parts are
// greedy, so the path runs to the last image extension reachable without a
// forbidden character; "x.fits.fz" therefore keeps its ".fz". Camera raw
// files and compressed FITS count as images.
inline constexpr std::string_view IMAGE_PATH_RE =
    R"(([A-Z]:\\(?:[^\\/:*?"<>|\r\n]+\\)*[^\\/:*?"<>|\r\n]+\.(?:fits|fit|xisf|tiff|tif|jpeg|jpg|png|fz|cr2|cr3|nef|arw|raf|orf|rw2|dng)))";

}  // namespace kessalo
