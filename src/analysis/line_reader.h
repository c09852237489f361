// Splits a byte stream into the physical lines of a log. CR LF, a lone CR and
// a lone LF each end a line; a last line without a line end is a line; a byte
// order mark at the very start is skipped; ill-formed UTF-8 becomes U+FFFD.
// Getting the bytes (a file, a text in a test) is the caller's business.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kessalo {

// Fills `buffer` with up to `capacity` bytes and returns how many it wrote,
// 0 at the end of the stream. Throws on a read failure.
using ReadChunk = std::function<size_t(char* buffer, size_t capacity)>;
// Receives each line without its line end, as valid UTF-8. The view is valid
// only during the call.
using LineSink = std::function<void(std::string_view line)>;

constexpr size_t kReadBufferBytes = 1024 * 1024;

// Reads the whole stream through a buffer of kReadBufferBytes and hands every
// line to `sink` in order. Exceptions of `read` and `sink` pass through.
void read_lines(const ReadChunk& read, const LineSink& sink);

// read_lines over an in-memory text.
void read_lines_from_text(std::string_view text, const LineSink& sink);

// read_lines over a file opened in binary mode. Throws std::system_error
// when the file cannot be opened or read.
void read_lines_from_file(const std::filesystem::path& path, const LineSink& sink);

}  // namespace kessalo
