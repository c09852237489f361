// The eight exposure values that the scan carries from line to line, that a
// FITS header supplies and that the image metadata database stores. Each is
// text as written (possibly empty).
#pragma once

#include <string>

namespace kessalo {

struct ExposureValues {
  std::string exposure;
  std::string filter;
  std::string gain;
  std::string offset;
  std::string bin;
  std::string width;
  std::string height;
  std::string frame_type;

  bool any_empty() const {
    return exposure.empty() || filter.empty() || gain.empty() || offset.empty() ||
           bin.empty() || width.empty() || height.empty() || frame_type.empty();
  }
  bool any_set() const {
    return !exposure.empty() || !filter.empty() || !gain.empty() || !offset.empty() ||
           !bin.empty() || !width.empty() || !height.empty() || !frame_type.empty();
  }
};

}  // namespace kessalo
