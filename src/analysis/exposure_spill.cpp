#include "analysis/exposure_spill.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// Every stage after the scans reads these files again; simdjson's reader
// with the tree built from its result takes half the time of the general
// parser.
Json json_of(simdjson::dom::element element) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::ARRAY: {
      Json list = Json::array();
      const simdjson::dom::array items = element.get_array().value_unsafe();
      for (simdjson::dom::element item : items) list.push_back(json_of(item));
      return list;
    }
    case Type::OBJECT: {
      Json object = Json::object();
      const simdjson::dom::object fields = element.get_object().value_unsafe();
      for (simdjson::dom::key_value_pair field : fields) {
        object[std::string(field.key)] = json_of(field.value);
      }
      return object;
    }
    case Type::STRING:
      return std::string(element.get_string().value_unsafe());
    case Type::INT64:
      return element.get_int64().value_unsafe();
    case Type::UINT64:
      return element.get_uint64().value_unsafe();
    case Type::DOUBLE:
      return element.get_double().value_unsafe();
    case Type::BOOL:
      return element.get_bool().value_unsafe();
    case Type::NULL_VALUE:
      break;
  }
  return nullptr;
}

}  // namespace

void spill_report_exposures(Json& report, const std::filesystem::path& file) {
  auto found = report.find("successful_exposures");
  if (found == report.end() || !found->is_array() || found->empty()) return;
  // Taken out before the key is added: adding a key moves the report's items.
  const Json exposures = std::exchange(*found, Json::array());
  replace_file(file, [&exposures](std::ostream& out) {
    std::string text = "[";
    for (size_t i = 0; i < exposures.size(); ++i) {
      text += i ? ",\n" : "\n";
      append_json(text, exposures[i], JsonStyle{});
    }
    text += "\n]";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  });
  report[std::string(EXPOSURES_CACHE_KEY)] = platform::path_text(file);
}

Json report_exposures(const Json& report) {
  const std::string file = text_of(report, EXPOSURES_CACHE_KEY);
  if (file.empty()) return list_of(report, "successful_exposures");
  const std::optional<std::string> bytes =
      read_file_bytes(platform::path_from_text(file), simdjson::SIMDJSON_PADDING);
  simdjson::dom::parser parser;
  simdjson::dom::element list;
  if (!bytes || parser.parse(*bytes).get(list) || !list.is_array()) {
    throw std::runtime_error(fmt::format("cannot read the exposures kept in {}", file));
  }
  return json_of(list);
}

}  // namespace kessalo
