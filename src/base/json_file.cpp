/*
 * Writes Json as text by appending to the caller's string, and reads a file back into Json.
 * append_json walks the value recursively and sends keys and strings through append_json_string,
 * which makes them valid UTF-8 before escaping; append_json_line_start supplies line breaks and
 * indentation. Reading gives the same empty result for an unreadable file, invalid UTF-8 and
 * malformed JSON.
 */
#include "base/json_file.h"

#include "base/byte_search.h"
#include "base/file_bytes.h"
#include "base/simd.h"
#include "base/text.h"

namespace kessalo {

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The first byte at or after `pos` that a JSON string cannot hold as it is,
// or text.size(). The rows spilled during a scan are mostly plain text, so
// it is skipped sixteen bytes at a time.
size_t find_escaped_byte(std::string_view text, size_t pos) {
  auto is_hit = [](char c) { return needs_escape(static_cast<unsigned char>(c)); };
#if KESSALO_SSE2
  auto block_hits = [](__m128i block) {
    // The comparison has to be unsigned: as signed values, the bytes from 0x80 up in UTF-8 text
    // would be negative and count as control characters.
    const __m128i last_control = _mm_set1_epi8(0x1f);
    // max(c, 0x1f) == 0x1f exactly for the control characters.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, last_control), last_control);
    const __m128i hits =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                           _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    // Bit i of the mask stands for byte i of the block, so the lowest set bit is the first hit.
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  return find_first_where(text, pos, block_hits, is_hit);
#else
  return find_first_bytewise(text, pos, is_hit);
#endif
}

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Start of the text not yet copied. For a"b the hit at 1 copies a, writes \" and moves this to
  // 2; the append after the loop then copies b.
  size_t plain_from = 0;
  for (size_t i = find_escaped_byte(text, 0); i < text.size();
       i = find_escaped_byte(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text, plain_from);
}

}  // namespace

void append_json_line_start(std::string& out, const JsonStyle& style, int depth) {
  // A negative indent means everything on one line. Otherwise an indent of 2 at depth 3 gives a
  // line break and six spaces.
  if (style.indent < 0) return;
  out.append(style.line_break);
  out.append(static_cast<size_t>(style.indent) * static_cast<size_t>(depth), ' ');
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    // Repair has to come before escaping, because append_escaped passes bytes from 0x80 up through
    // unchanged.
    std::string repaired;
    append_valid_utf8(repaired, text);
    append_escaped(out, repaired);
  }
  out += '"';
}

void append_json(std::string& out, const Json& value, const JsonStyle& style, int depth) {
  const bool one_line = style.indent < 0;
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        // With indentation a line break follows the comma, so a space here would be left trailing.
        if (!first) out += one_line ? ", " : ",";
        first = false;
        append_json_line_start(out, style, depth + 1);
        append_json_string(out, key);
        out += ": ";
        append_json(out, item, style, depth + 1);
      }
      // Back at the depth of the opening brace, one less than the entries.
      append_json_line_start(out, style, depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += one_line ? ", " : ",";
        first = false;
        append_json_line_start(out, style, depth + 1);
        append_json(out, item, style, depth + 1);
      }
      append_json_line_start(out, style, depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    default:
      // Numbers, flags and null have one spelling; nlohmann's is the usual one.
      out += value.dump();
  }
}

std::optional<Json> read_json_file(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = read_file_bytes(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  Json value = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error shows only as a discarded value. A file holding just null
  // is valid and returns a null Json, not nothing.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace kessalo
