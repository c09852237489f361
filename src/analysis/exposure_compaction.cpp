// Compaction reuses merge_exposure_record, so that a log scanned now and one
// taken over from the analysis file fold by the same rules.
#include "analysis/exposure_compaction.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "analysis/exposures.h"
#include "base/text.h"

namespace kessalo {

namespace {

// Characters of message text that, with the timestamp, tell exposures
// without a path apart.
constexpr size_t kKeyContentChars = 160;

constexpr std::array<std::string ExposureRecord::*, 14> kTextFields = {
    &ExposureRecord::timestamp, &ExposureRecord::path,    &ExposureRecord::content,
    &ExposureRecord::exposure,  &ExposureRecord::filter_name, &ExposureRecord::gain,
    &ExposureRecord::offset,    &ExposureRecord::binning, &ExposureRecord::width,
    &ExposureRecord::height,    &ExposureRecord::frame_type, &ExposureRecord::hfr,
    &ExposureRecord::stars,     &ExposureRecord::target};

// An exposure as read with its texts repaired, no
// line number and the defaults of a missing message count and metadata
// source.
void repair_record(ExposureRecord& record) {
  for (auto field : kTextFields) {
    std::string& text = record.*field;
    if (needs_text_repair(text)) text = clean_text(text);
  }
  record.line_number = 0;
  if (record.message_count == 0) record.message_count = 1;
  if (needs_text_repair(record.metadata_source)) {
    record.metadata_source = clean_text(record.metadata_source);
  }
  if (record.metadata_source.empty()) record.metadata_source = "log";
}

std::string group_key(const ExposureRecord& record) {
  if (!record.path.empty()) return case_fold(record.path);
  std::string key = record.timestamp;
  key.push_back('\0');
  key += case_fold(utf8_prefix(record.content, kKeyContentChars));
  return key;
}

}  // namespace

std::vector<ExposureRecord> compact_exposures(const ExposureList& exposures, size_t max_content) {
  std::vector<ExposureRecord> compacted;
  std::unordered_map<std::string, size_t> by_key;
  for_each_exposure(exposures, [&](ExposureRecord& record) {
    repair_record(record);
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

}  // namespace kessalo
