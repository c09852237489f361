// A fast, exact search for the frame type words of FRAME_TYPE_RE. The
// frame-type step of the scan looks at every line of logs of hundreds of
// megabytes; running the pattern there would cost more than the rest of the
// scan together.
#pragma once

#include <string_view>

namespace kessalo {

// The first of LIGHT, BIAS, FLAT or DARK in `text`, in any ASCII letter
// case and not touching an ASCII letter or digit on either side (exactly
// what FRAME_TYPE_RE finds first), in upper case; empty text when there is
// none. The returned view refers to a constant, not into `text`.
std::string_view find_frame_type_word(std::string_view text);

}  // namespace kessalo
