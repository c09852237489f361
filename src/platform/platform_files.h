// What both platforms' file functions share. Internal to the platform module.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kessalo::platform {

// "operation path", the start of every failure message of the file functions.
std::string operation_text(std::string_view operation, const std::filesystem::path& path);

// Throws std::system_error "<operation> <path>: not a regular file".
[[noreturn]] void throw_not_regular_file(const std::filesystem::path& path,
                                         std::string_view operation);

// Throws std::system_error "<operation> <path>: it is a link or has further
// names ..." for a file that the program would write as its own but that
// may stand for another one.
[[noreturn]] void throw_not_own_file(const std::filesystem::path& path,
                                     std::string_view operation);

}  // namespace kessalo::platform
