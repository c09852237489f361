/*
 * Reads files through one opener that turns a thrown system_error into an empty handle, so the
 * readers can report failure as an empty optional. Both readers ask ferror afterwards, since a
 * short fread alone may mean the end or an error. The stamp is taken from the path without opening
 * the file.
 */
#include "base/file_bytes.h"

#include <cstdio>
#include <system_error>

#include "platform/platform.h"

namespace kessalo {

namespace {

// The file opened for reading, or none when it cannot be read or is not a
// regular file.
platform::File open_or_none(const std::filesystem::path& path) {
  try {
    return platform::open_regular_file(path);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

}  // namespace

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, size_t padding) {
  const platform::File in = open_or_none(path);
  if (!in) return std::nullopt;
  std::string bytes;
  std::error_code error;
  // The size only spares reallocations. The loop below reads until a chunk comes back short, so an
  // unknown or outdated size does not cut the content.
  const auto size = std::filesystem::file_size(path, error);
  if (!error) bytes.reserve(size + padding);
  char chunk[64 * 1024];
  for (size_t got = sizeof chunk; got == sizeof chunk;) {
    got = std::fread(chunk, 1, sizeof chunk, in.get());
    bytes.append(chunk, got);
  }
  if (std::ferror(in.get())) return std::nullopt;
  // Needed again when the size was unknown or the file has grown since.
  bytes.reserve(bytes.size() + padding);
  return bytes;
}

std::optional<std::string> read_file_start(const std::filesystem::path& path, size_t max_bytes) {
  const platform::File in = open_or_none(path);
  if (!in) return std::nullopt;
  std::string bytes(max_bytes, '\0');
  bytes.resize(std::fread(bytes.data(), 1, max_bytes, in.get()));
  if (std::ferror(in.get())) return std::nullopt;
  return bytes;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return FileStamp{static_cast<int64_t>(size),
                   static_cast<int64_t>(written.time_since_epoch().count())};
}

}  // namespace kessalo
