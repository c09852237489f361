// libjpeg's way of failing, made usable from C++: a fatal error formats its
// message and jumps back to the setjmp of the function that started the
// work, instead of ending the process. Shared by the JPEG decoder and
// encoder of the previews.
#pragma once

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace kessalo {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Sets up `errors` for a libjpeg object: fatal errors fill `message` and
// longjmp to `jump`; warnings about damaged data are not printed (a damaged
// image still gives what could be decoded). Returns the manager to store in
// the object's `err`.
jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors);

}  // namespace kessalo
