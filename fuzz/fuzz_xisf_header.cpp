// Both XISF header readers on an arbitrary file. The readers promise: the
// metadata reader never fails and gives a frame type only of the four
// known words; the full reader fails only with std::invalid_argument or
// std::system_error, and the keywords it gives have non-empty upper-case
// names and non-empty values, as FITS cards do.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "analysis/xisf_header.h"
#include "fuzz_support.h"

using namespace kessalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratch_folder() / "image.xisf";
  fuzz::write_bytes(file, fuzz::bytes_of(data, size));

  const ExposureValues values = read_xisf_header_values(file);
  fuzz::require(values.frame_type.empty() || values.frame_type == "LIGHT" ||
                    values.frame_type == "DARK" || values.frame_type == "FLAT" ||
                    values.frame_type == "BIAS",
                "the frame type is one of the four words");
  try {
    const XisfHeader header = read_xisf_header(file);
    for (const auto& [name, value] : header.keywords) {
      fuzz::require(!name.empty() && !value.empty(), "keywords have a name and a value");
      for (char c : name) fuzz::require(c < 'a' || c > 'z', "keyword names are upper-cased");
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::system_error&) {
  }
  return 0;
}
