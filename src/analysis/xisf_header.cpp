#include "analysis/xisf_header.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "analysis/fits_header.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, std::string_view reason) {
  throw std::invalid_argument(
      fmt::format("Unreadable XISF header {}: {}", platform::path_text(path), reason));
}

// Reads up to `size` bytes; fewer only at the end of the file.
size_t read_bytes(std::FILE* file, char* into, size_t size, const std::filesystem::path& path) {
  errno = 0;
  const size_t got = std::fread(into, 1, size, file);
  if (got < size && std::ferror(file)) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            fmt::format("read XISF file {}", platform::path_text(path)));
  }
  return got;
}

uint32_t little_endian32(const char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

int64_t file_size_of(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    throw std::system_error(error, fmt::format("size of XISF file {}", platform::path_text(path)));
  }
  return static_cast<int64_t>(size);
}

// The XML text of the header, its length checked against the limit and the
// file before it is allocated.
std::string read_header_text(const std::filesystem::path& path) {
  const platform::File in = platform::open_regular_file(path, "open XISF file");
  std::array<char, XISF_PREAMBLE_SIZE> preamble{};
  const size_t got = read_bytes(in.get(), preamble.data(), preamble.size(), path);
  if (std::string_view(preamble.data(), got).substr(0, XISF_SIGNATURE.size()) != XISF_SIGNATURE) {
    fail(path, "no XISF0100 signature, so not a monolithic XISF file");
  }
  if (got < preamble.size()) fail(path, "the file ends inside its preamble");
  const int64_t length = little_endian32(preamble.data() + XISF_SIGNATURE.size());
  if (length > XISF_HEADER_LIMIT) {
    fail(path, fmt::format("header length {} exceeds the limit of {} bytes", length,
                           XISF_HEADER_LIMIT));
  }
  const int64_t available = file_size_of(path) - XISF_PREAMBLE_SIZE;
  if (length > available) {
    fail(path, fmt::format("header length {} runs beyond the end of the file ({} bytes after "
                           "the preamble)",
                           length, available));
  }
  std::string text(static_cast<size_t>(length), '\0');
  if (read_bytes(in.get(), text.data(), text.size(), path) < text.size()) {
    fail(path, "the file ends inside its header");
  }
  return text;
}

// A width or height of the geometry: a positive whole number of pixels that
// fits an int (XISF stores sizes as 32-bit numbers), else empty text.
std::string image_size(std::string_view text) {
  int32_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || end != text.data() + text.size() || size <= 0) return {};
  return std::to_string(size);
}

}  // namespace

XisfHeader read_xisf_header(const std::filesystem::path& path) {
  std::string text = read_header_text(path);
  pugi::xml_document document;
  // No document type is ever expanded: the parser knows only the five
  // predefined entities, so a header cannot make it fetch or multiply text.
  const pugi::xml_parse_result parsed = document.load_buffer_inplace(
      text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    fail(path, fmt::format("malformed XML at byte {}: {}", XISF_PREAMBLE_SIZE + parsed.offset,
                           parsed.description()));
  }
  const pugi::xml_node image = document.child("xisf").child("Image");
  if (!image) fail(path, "no Image element below an xisf root element");

  XisfHeader header;
  header.image = {image.attribute("geometry").value(),    image.attribute("sampleFormat").value(),
                  image.attribute("byteOrder").value(),   image.attribute("pixelStorage").value(),
                  image.attribute("location").value(),    image.attribute("compression").value(),
                  image.attribute("subblocks").value()};
  for (const pugi::xml_node keyword : image.children("FITSKeyword")) {
    std::string name = fits_keyword_name(keyword.attribute("name").value());
    std::string value = fits_value_text(keyword.attribute("value").value());
    if (!name.empty() && !value.empty()) {
      header.keywords.insert_or_assign(std::move(name), std::move(value));
    }
  }
  return header;
}

ExposureValues read_xisf_header_values(const std::filesystem::path& path) {
  XisfHeader header;
  try {
    header = read_xisf_header(path);
  } catch (const std::exception&) {
    // As with FITS files: an image that cannot be read leaves the log's
    // own values standing and never ends the scan.
    return {};
  }
  ExposureValues result = exposure_values_from_keywords(header.keywords);
  const std::string_view geometry = header.image.geometry;
  const size_t first_colon = geometry.find(':');
  result.width = image_size(geometry.substr(0, first_colon));
  if (first_colon != std::string_view::npos) {
    const std::string_view rest = geometry.substr(first_colon + 1);
    result.height = image_size(rest.substr(0, rest.find(':')));
  }
  return result;
}

}  // namespace kessalo
