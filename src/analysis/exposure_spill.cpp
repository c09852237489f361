#include "analysis/exposure_spill.h"

#include <fstream>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kFlushBytes = 1 << 20;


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

// The text of an exposure file: one mapping to a line between a line with
// the opening and one with the closing bracket, which tells a whole file from
// a cut one.
void append_list_item(std::string& text, size_t index, const Json& item) {
  text += index ? ",\n" : "[\n";
  append_json(text, item, JsonStyle{});
}

void append_list_end(std::string& text) { text += "\n]"; }

[[noreturn]] void fail(const char* operation, const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error(
      operation, file, std::make_error_code(std::io_errc::stream));
}

void flush_writer(ExposureFileWriter& writer) {
  flush_text(writer.out, writer.text);
  if (!writer.out) fail("write", writer.file);
}

}  // namespace

void spill_report_exposures(Json& report, const std::filesystem::path& file) {
  auto found = report.find("successful_exposures");
  if (found == report.end() || !found->is_array() || found->empty()) return;
  // Taken out before the key is added: adding a key moves the report's items.
  const Json exposures = std::exchange(*found, Json::array());
  replace_file(file, [&exposures](std::ostream& out) {
    std::string text;
    for (size_t i = 0; i < exposures.size(); ++i) {
      append_list_item(text, i, exposures[i]);
      if (text.size() >= kFlushBytes) flush_text(out, text);
    }
    append_list_end(text);
    flush_text(out, text);
  });
  report[std::string(EXPOSURES_CACHE_KEY)] = platform::path_text(file);
}

bool spill_exposure_records(std::vector<ExposureRecord>& exposures,
                            const std::filesystem::path& file) {
  if (exposures.empty()) return false;
  replace_file(file, [&exposures](std::ostream& out) {
    std::string text;
    for (size_t i = 0; i < exposures.size(); ++i) {
      append_list_item(text, i, exposure_to_json(exposures[i]));
      if (text.size() >= kFlushBytes) flush_text(out, text);
    }
    append_list_end(text);
    flush_text(out, text);
  });
  std::vector<ExposureRecord>().swap(exposures);
  return true;
}

// The spill folder lives only while a run goes on and the next run removes
// it, so a file cut short by a crash is never read; unlike the run's other
// files this one is written in place.
ExposureFileWriter open_exposure_file(const std::filesystem::path& file) {
  ExposureFileWriter writer{.file = file, .out = {}, .text = {}, .items = 0};
  writer.out.open(file, std::ios::binary | std::ios::trunc);
  if (!writer.out) fail("open for writing", file);
  return writer;
}

void write_exposure(ExposureFileWriter& writer, const Json& exposure) {
  append_list_item(writer.text, writer.items++, exposure);
  if (writer.text.size() >= kFlushBytes) flush_writer(writer);
}

void close_exposure_file(ExposureFileWriter& writer, Json& report) {
  if (writer.items == 0) {
    writer.out.close();
    std::error_code ignored;
    std::filesystem::remove(writer.file, ignored);
    return;
  }
  append_list_end(writer.text);
  flush_writer(writer);
  writer.out.close();
  if (!writer.out) fail("write", writer.file);
  report[std::string(EXPOSURES_CACHE_KEY)] = platform::path_text(writer.file);
}

void for_each_report_exposure(const Json& report, const std::function<void(const Json&)>& take) {
  const std::string file = text_of(report, EXPOSURES_CACHE_KEY);
  if (file.empty()) {
    for (const Json& item : list_of(report, "successful_exposures")) take(item);
    return;
  }
  const auto damaged = [&file] {
    return std::runtime_error(fmt::format("cannot read the exposures kept in {}", file));
  };
  std::ifstream in(platform::path_from_text(file), std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != "[") throw damaged();
  // Items stand one to a line, each but the last followed by a comma; the
  // closing bracket on a line of its own tells a whole file from a cut one.
  simdjson::dom::parser parser;
  bool more = true;
  while (std::getline(in, line)) {
    if (!more) {
      if (line == "]" && !std::getline(in, line)) return;
      break;
    }
    more = line.ends_with(',');
    if (more) line.pop_back();
    simdjson::dom::element item;
    if (parser.parse(line).get(item)) break;
    take(json_of(item));
  }
  throw damaged();
}

}  // namespace kessalo
