#include "platform/platform_files.h"

#include <system_error>

#include "platform/platform.h"

namespace kessalo::platform {

namespace {

// The one file failure the systems have no error code for.
class FileKindCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

void FileCloser::operator()(std::FILE* file) const {
  if (file) std::fclose(file);
}

std::string operation_text(std::string_view operation, const std::filesystem::path& path) {
  std::string text(operation);
  text += ' ';
  text += path_text(path);
  return text;
}

void throw_not_regular_file(const std::filesystem::path& path, std::string_view operation) {
  static const FileKindCategory category;
  throw std::system_error(1, category, operation_text(operation, path));
}

}  // namespace kessalo::platform
