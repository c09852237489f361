// Reading a whole file into memory, for the small files the program reads
// at once (its own JSON files, a lock's holder text), and telling whether a
// file is still the one it was.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A file's size and time of last writing (the file system's ticks): equal
// stamps tell a file that was not written since, as far as a run can see.
struct FileStamp {
  int64_t size = 0;
  int64_t written = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`, or nothing when it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace kessalo
