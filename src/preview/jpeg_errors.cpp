#include "preview/jpeg_errors.h"

namespace kessalo {

namespace {

// `manager` is the first member of JpegErrors, so the object libjpeg hands
// back is the whole record.
void jump_back(j_common_ptr object) {
  auto* errors = reinterpret_cast<JpegErrors*>(object->err);
  (*object->err->format_message)(object, errors->message);
  std::longjmp(errors->jump, 1);
}

void stay_quiet(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = jump_back;
  manager->output_message = stay_quiet;
  errors.message[0] = '\0';
  return manager;
}

}  // namespace kessalo
