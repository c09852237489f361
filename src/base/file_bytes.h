// Reading a whole file into memory, for the small files the program reads
// at once (its own JSON files, a lock's holder text).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kessalo {

// The bytes of the file at `path`, with room reserved for `padding` more
// bytes after them (fast JSON readers look past the end), or nothing when it
// cannot be read or is not a regular file.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, size_t padding = 0);

// At most the first `max_bytes` bytes of the file at `path`, or nothing as
// read_file_bytes gives it.
std::optional<std::string> read_file_start(const std::filesystem::path& path, size_t max_bytes);

}  // namespace kessalo
