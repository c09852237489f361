// The JSON and HTML writers on arbitrary text. JSON written for a text must
// read back as that text after the U+FFFD repair of bad bytes, in every
// layout; escaped HTML must hold no raw "<", ">" or '"' and unescape back to
// its input (html_escape's to the repaired input). The first byte picks the
// layout.
#include <cstdint>
#include <string>

#include "base/json_file.h"
#include "base/text.h"
#include "fuzz_support.h"

using namespace kessalo;

namespace {

std::string valid_utf8(std::string_view text) {
  std::string out;
  append_valid_utf8(out, text);
  return out;
}

std::string html_unescape(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  for (size_t at = 0; at < html.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (html.substr(at).starts_with(entity)) {
        out += c;
        at += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      fuzz::require(html[at] != '&', "every ampersand starts an entity");
      out += html[at++];
    }
  }
  return out;
}

void check_html(std::string_view text) {
  std::string escaped;
  append_html_escaped(escaped, text);
  fuzz::require(escaped.find_first_of("<>\"") == std::string::npos,
                "escaped HTML holds no raw markup characters");
  fuzz::require(html_unescape(escaped) == text, "escaped HTML unescapes to its input");

  const std::string repaired_escaped = html_escape(text);
  fuzz::require(repaired_escaped.find_first_of("<>\"") == std::string::npos,
                "html_escape leaves no raw markup characters");
  fuzz::require(html_unescape(repaired_escaped) == clean_text(text),
                "html_escape unescapes to the repaired input");
}

void check_json(std::string_view text, const JsonStyle& style) {
  std::string written;
  append_json_string(written, text);
  const Json read = Json::parse(written, nullptr, false);
  fuzz::require(read.is_string() && read.get<std::string>() == valid_utf8(text),
                "a JSON string reads back as its repaired text");

  // The same text as key, list item and value next to the other kinds.
  Json value = Json::object();
  value[std::string(text)] = Json::array({std::string(text), 1.5, -7, true, nullptr});
  value["nested"] = Json::object({{"empty list", Json::array()}, {"empty map", Json::object()}});
  Json expected = Json::object();
  expected[valid_utf8(text)] = Json::array({valid_utf8(text), 1.5, -7, true, nullptr});
  expected["nested"] = value["nested"];

  written.clear();
  append_json(written, value, style);
  fuzz::require(Json::parse(written, nullptr, false) == expected,
                "a JSON value reads back with its texts repaired");
  if (style.indent < 0) {
    fuzz::require(written.find('\n') == std::string::npos, "one-line JSON stays on one line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const JsonStyle style{.indent = (data[0] & 3) - 1, .line_break = (data[0] & 4) ? "\r\n" : "\n"};
  const std::string_view text = fuzz::bytes_of(data + 1, size - 1);
  check_json(text, style);
  check_html(text);
  return 0;
}
