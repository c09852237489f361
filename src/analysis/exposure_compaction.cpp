// Compaction reuses merge_exposure_record on ExposureRecords read from the
// mappings, so that a report scanned now and one taken over from the
// analysis file fold by the same rules; only the content limit differs.
#include "analysis/exposure_compaction.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "analysis/exposure_spill.h"
#include "analysis/exposures.h"
#include "base/text.h"

namespace kessalo {

namespace {

// Characters of message text that, with the timestamp, tell exposures
// without a path apart.
constexpr size_t kKeyContentChars = 160;

struct TextKey {
  std::string_view key;
  std::string ExposureRecord::*field;
};
constexpr std::array<TextKey, 11> TEXT_KEYS = {{
    {"timestamp", &ExposureRecord::timestamp},
    {"path", &ExposureRecord::path},
    {"content", &ExposureRecord::content},
    {"exposure", &ExposureRecord::exposure},
    {"filter", &ExposureRecord::filter_name},
    {"gain", &ExposureRecord::gain},
    {"offset", &ExposureRecord::offset},
    {"bin", &ExposureRecord::binning},
    {"width", &ExposureRecord::width},
    {"height", &ExposureRecord::height},
    {"frame_type", &ExposureRecord::frame_type},
}};

ExposureRecord record_from_mapping(const Json& item) {
  ExposureRecord record;
  for (const TextKey& text : TEXT_KEYS) record.*text.field = clean_text(text_of(item, text.key));
  int64_t count = int_of(item, "message_count");
  record.message_count = count == 0 ? 1 : count;
  std::string source = clean_text(text_of(item, "metadata_source"));
  if (!source.empty()) record.metadata_source = std::move(source);
  return record;
}

std::string group_key(const ExposureRecord& record) {
  if (!record.path.empty()) return case_fold(record.path);
  std::string key = record.timestamp;
  key.push_back('\0');
  key += case_fold(utf8_prefix(record.content, kKeyContentChars));
  return key;
}

}  // namespace

std::vector<ExposureRecord> compact_report_exposures(const Json& report, size_t max_content) {
  std::vector<ExposureRecord> compacted;
  std::unordered_map<std::string, size_t> by_key;
  for_each_report_exposure(report, [&](const Json& item) {
    if (!item.is_object()) return;
    ExposureRecord record = record_from_mapping(item);
    auto [known, is_new] = by_key.try_emplace(group_key(record), compacted.size());
    if (is_new) {
      record.content.resize(utf8_prefix(record.content, max_content).size());
      compacted.push_back(std::move(record));
    } else {
      merge_exposure_record(compacted[known->second], record, max_content);
    }
  });
  return compacted;
}

Json compacted_exposure_json(const ExposureRecord& record) {
  Json item = exposure_to_json(record);
  // A compacted exposure stands for several lines and keeps none of them.
  item.erase("line_number");
  return item;
}

}  // namespace kessalo
