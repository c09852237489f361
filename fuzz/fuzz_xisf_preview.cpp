// The XISF preview renderer on an arbitrary file. The first byte picks the
// largest side (1 to 256). It may refuse the file only with the two failure
// types its header names; a picture it gives must have the size it claims.
#include "fuzz_preview.h"
#include "preview/xisf_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kessalo::fuzz::preview_one_input(data, size, "image.xisf", kessalo::xisf_preview_image);
}
