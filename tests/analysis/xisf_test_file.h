// Builds small monolithic XISF files for the tests: the signature, the
// header length, an XML header with one Image element and its FITS keywords,
// and the image's data block attached right after the header.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kessalo::testing {

using XisfKeywords = std::vector<std::pair<std::string, std::string>>;

struct XisfImageFile {
  std::string geometry = "2:2:1";
  std::string sample_format = "UInt16";
  // FITSKeyword elements: name and value attribute as written (strings in
  // single quotes, as N.I.N.A. writes them).
  XisfKeywords keywords;
  // Further attributes of the Image element as written, such as
  // byteOrder="big" or compression="zlib:8".
  std::string attributes;
  // The data block as stored (compressed when `attributes` says so).
  std::string block;
  // The location attribute; by default the block attached after the header.
  std::optional<std::string> location;
};

inline std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// The XML header of `file` with its block at `position`.
inline std::string xisf_header_xml(const XisfImageFile& file, int64_t position) {
  std::string location = file.location.value_or("attachment:" + std::to_string(position) + ":" +
                                                std::to_string(file.block.size()));
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">\n"
      "<Image geometry=\"" + xml_escaped(file.geometry) + "\" sampleFormat=\"" +
      xml_escaped(file.sample_format) + "\" colorSpace=\"Gray\" location=\"" +
      xml_escaped(location) + "\" " + file.attributes + ">\n";
  for (const auto& [name, value] : file.keywords) {
    xml += "<FITSKeyword name=\"" + xml_escaped(name) + "\" value=\"" + xml_escaped(value) +
           "\" comment=\"\"/>\n";
  }
  xml += "</Image>\n</xisf>\n";
  return xml;
}

// The 16 bytes before the XML header: signature, header length
// (little-endian) and four reserved bytes.
inline std::string xisf_preamble(uint32_t header_length) {
  std::string bytes = "XISF0100";
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(header_length >> (8 * i));
  bytes.append(4, '\0');
  return bytes;
}

// The whole file; the block follows the header directly. Its position is
// part of the header, so the header is written until the two agree.
inline std::string xisf_bytes(const XisfImageFile& file) {
  int64_t position = 0;
  std::string xml;
  while (true) {
    xml = xisf_header_xml(file, position);
    const auto after_header = static_cast<int64_t>(16 + xml.size());
    if (after_header == position) break;
    position = after_header;
  }
  return xisf_preamble(static_cast<uint32_t>(xml.size())) + xml + file.block;
}

// `count` samples of the XISF sample format `format` ("UInt8", "UInt16",
// "UInt32", "Float32", "Float64"); sample i holds value_at(i), converted as
// a C++ cast would, little-endian unless `big_endian`.
inline std::string xisf_samples(std::string_view format, int64_t count,
                                const std::function<double(int64_t)>& value_at,
                                bool big_endian = false) {
  const int size = format == "UInt8" ? 1 : format == "UInt16" ? 2 : format == "Float64" ? 8 : 4;
  std::string bytes;
  for (int64_t i = 0; i < count; ++i) {
    const double value = value_at(i);
    uint64_t raw = 0;
    if (format == "UInt8") raw = static_cast<uint8_t>(value);
    else if (format == "UInt16") raw = static_cast<uint16_t>(value);
    else if (format == "UInt32") raw = static_cast<uint32_t>(value);
    else if (format == "Float32") raw = std::bit_cast<uint32_t>(static_cast<float>(value));
    else raw = std::bit_cast<uint64_t>(value);
    for (int b = 0; b < size; ++b) {
      const int shift = 8 * (big_endian ? size - 1 - b : b);
      bytes += static_cast<char>(raw >> shift);
    }
  }
  return bytes;
}

}  // namespace kessalo::testing
