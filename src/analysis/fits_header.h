// Reading the primary header of a FITS file: cards, keyword values and the
// numeric form in which header numbers are shown. Two readers share the card
// rules: a small, never failing one that gives the eight exposure values, and
// a larger one for the preview renderer that gives every keyword and the
// offset of the image data. Neither checks that the file really is FITS.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "analysis/exposure_values.h"

namespace kessalo {

// Keyword (upper-cased) to value (trimmed, without quotes). When a keyword
// occurs on several cards, the last card with a non-empty value wins.
using FitsHeaderMap = std::map<std::string, std::string, std::less<>>;

struct FitsHeader {
  FitsHeaderMap values;
  // Byte offset of the data unit: the end of the block holding the END card,
  // or the number of bytes read when there was none.
  int64_t data_offset = 0;
};

// Keyword sets of the metadata reader. Within a set, the first keyword in
// table order that holds a value is taken.
inline constexpr std::array<std::string_view, 3> FITS_HEADER_TYPE_KEYS = {"FRAME", "FRAMETYP",
                                                                          "IMAGETYP"};
inline constexpr std::array<std::string_view, 3> FITS_EXPOSURE_KEYS = {"EXPTIME", "EXPOSURE",
                                                                       "EXP_TIME"};
inline constexpr std::array<std::string_view, 5> FITS_FILTER_KEYS = {
    "FILT", "FILTER", "FILTER1", "FILTER2", "FILTNAME"};
inline constexpr std::array<std::string_view, 2> FITS_GAIN_KEYS = {"GAIN", "EGAIN"};
inline constexpr std::array<std::string_view, 3> FITS_OFFSET_KEYS = {"OFFSET", "BLACKLVL",
                                                                     "BLKLEVEL"};
inline constexpr std::array<std::string_view, 3> FITS_XBIN_KEYS = {"XBIN", "CCDXBIN",
                                                                   "XBINNING"};
inline constexpr std::array<std::string_view, 3> FITS_YBIN_KEYS = {"YBIN", "CCDYBIN",
                                                                   "YBINNING"};

// The value of one 80-character card: characters 10 to 79 when the card has
// "=" at position 8, cut at the first "/", then read by fits_value_text.
// Empty when the card has no value.
std::string read_fits_card_value(std::string_view card);

// A keyword name as the readers store it: trimmed and upper-cased.
std::string fits_keyword_name(std::string_view written);

// A header value as written, without its comment: trimmed and, when it
// starts with a quote, the text up to the next quote, trimmed again. Doubled
// quotes are not unescaped. XISF headers write their FITS keywords' values
// the same way.
std::string fits_value_text(std::string_view written);

// The trimmed value of the first keyword of `keys` that holds a non-empty
// value in `header`; empty when none does.
std::string first_header_value(const FitsHeaderMap& header, std::span<const std::string_view> keys);

// The numeric form of a header value: whole numbers as exact decimal
// integers ("300." gives "300", "1e20" twenty zeros after a 1; one written
// in plain digits keeps them, "+007" gives "7"), other numbers with at most
// eight decimals, correctly rounded ("2.5e-9" gives "0"), and "inf", "-inf",
// "nan". A whole number that would take more than FITS_NUMBER_SHOWN_CHARS
// characters keeps its shortest form ("-1e308" gives "-1e+308"). Text that
// is not a decimal number comes back trimmed but otherwise unchanged
// ("1.5D+02").
inline constexpr size_t FITS_NUMBER_SHOWN_CHARS = 24;
std::string format_fits_number(std::string_view value);

// The exposure values that the keywords of `header` give, by the key sets
// above: frame type, exposure time, filter, gain, offset and binning. Width
// and height stay empty, since each image format states the size its own way.
ExposureValues exposure_values_from_keywords(const FitsHeaderMap& header);

// The eight exposure values from the header of the file at `path`, reading at
// most 365 blocks. Never fails: a file that cannot be opened or read gives all
// eight fields empty.
ExposureValues read_fits_header_values(const std::filesystem::path& path);

// Every keyword of the header of the file at `path` (at most 16 MiB of
// header) and the offset of its data unit. Throws std::system_error naming
// the path when the file cannot be opened or read.
FitsHeader read_fits_header(const std::filesystem::path& path);

// The value of `key` as a floating-point number; `default_value` when the key
// is absent or its value is not a decimal number. Never fails.
double fits_header_float(const FitsHeaderMap& header, std::string_view key, double default_value);

}  // namespace kessalo
