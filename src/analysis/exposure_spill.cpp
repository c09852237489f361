#include "analysis/exposure_spill.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "platform/platform.h"

namespace kessalo {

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
  std::optional<Json> exposures = read_json_file(platform::path_from_text(file));
  if (!exposures || !exposures->is_array()) {
    throw std::runtime_error(fmt::format("cannot read the exposures kept in {}", file));
  }
  return std::move(*exposures);
}

}  // namespace kessalo
