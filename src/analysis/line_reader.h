// Splits a byte stream into the physical lines of a log. CR LF, a lone CR and
// a lone LF each end a line; a last line without a line end is a line; a byte
// order mark at the very start is skipped, and one of UTF-16 (either byte
// order) makes the rest be read as UTF-16; ill-formed UTF-8 or UTF-16 becomes
// U+FFFD; a line longer than kMaxLineBytes keeps only its start.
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

// The bytes kept of one line; the rest of a longer line is skipped up to its
// line end, the cut falls between two characters and the line still counts
// as one. Real log lines are a few kilobytes at most (a long exception
// message), far below this; but a file without line breaks (a binary file
// named like a log, a log filled with zeros after a crash) would otherwise
// be held whole and then copied into rows and pages.
constexpr size_t kMaxLineBytes = 4 * kReadBufferBytes;

// Reads the whole stream through a buffer of kReadBufferBytes and hands every
// line, cut to kMaxLineBytes, to `sink` in order. Exceptions of `read` and
// `sink` pass through.
void read_lines(const ReadChunk& read, const LineSink& sink);

// read_lines over an in-memory text.
void read_lines_from_text(std::string_view text, const LineSink& sink);

// read_lines over the regular file at `path`, opened without waiting on it.
// Throws std::system_error naming the path when it cannot be opened or read,
// or is not a regular file (a FIFO or a device would block or never end).
void read_lines_from_file(const std::filesystem::path& path, const LineSink& sink);

}  // namespace kessalo
