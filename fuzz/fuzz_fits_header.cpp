// Both FITS header readers on an arbitrary file, every 80-byte card through
// the card reader, and format_fits_number on each card value and on the
// whole input. The readers promise: the small one never fails, the large one
// fails only with std::system_error and never places the data before the
// start of the file or beyond the blocks it read. A formatted number short
// enough for a double to hold every digit formats to itself, apart from
// "-0", which a tiny negative number rounds to.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "analysis/fits_header.h"
#include "fuzz_support.h"

using namespace kessalo;

namespace {

void check_number(std::string_view value) {
  const std::string shown = format_fits_number(value);
  if (shown.size() <= 15 && shown != "-0") {
    fuzz::require(format_fits_number(shown) == shown, "a shown number formats to itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const std::filesystem::path file = fuzz::scratch_folder() / "image.fits";
  fuzz::write_bytes(file, bytes);

  (void)read_fits_header_values(file);
  try {
    const FitsHeader header = read_fits_header(file);
    fuzz::require(header.data_offset >= 0 &&
                      header.data_offset <= static_cast<int64_t>((size + 2879) / 2880 * 2880),
                  "the data offset lies within the blocks read");
    for (const auto& [key, value] : header.values) {
      check_number(value);
      (void)fits_header_float(header.values, key, 0.0);
    }
  } catch (const std::system_error&) {
  }

  for (size_t at = 0; at < size; at += 80) {
    check_number(read_fits_card_value(bytes.substr(at, 80)));
  }
  check_number(bytes);
  return 0;
}
