/*
 * Holds the file helpers that do not depend on the operating system: closing a file and reporting
 * one of the wrong kind. The error category defined here lets those refusals travel as
 * std::system_error, so callers catch them like failures of the system itself.
 */
#include "platform/platform_files.h"

#include <system_error>

#include "platform/platform.h"

namespace kessalo::platform {

namespace {

// File failures the systems have no error code for.
enum FileKindError { not_regular = 1, may_be_another_file = 2 };

class FileKindCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int condition) const override {
    if (condition == may_be_another_file) {
      return "it is a link or has further names (hard links), so it may stand for another "
             "file; nothing was written to it. Remove it and start again";
    }
    return "not a regular file";
  }
};

// Error categories are compared by address, so every error must refer to this one instance.
const FileKindCategory& file_kind_category() {
  static const FileKindCategory category;
  return category;
}

}  // namespace

void FileCloser::operator()(std::FILE* file) const {
  if (file) std::fclose(file);
}

// std::system_error adds the reason after this text, as in "open /dev/zero: not a regular file".
std::string operation_text(std::string_view operation, const std::filesystem::path& path) {
  std::string text(operation);
  text += ' ';
  text += path_text(path);
  return text;
}

void throw_not_regular_file(const std::filesystem::path& path, std::string_view operation) {
  throw std::system_error(not_regular, file_kind_category(), operation_text(operation, path));
}

void throw_not_own_file(const std::filesystem::path& path, std::string_view operation) {
  throw std::system_error(may_be_another_file, file_kind_category(),
                          operation_text(operation, path));
}

}  // namespace kessalo::platform
