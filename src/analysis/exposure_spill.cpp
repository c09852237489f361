// An exposure record: its twelve texts, then its line number and message
// count.
#include "analysis/exposure_spill.h"

#include <array>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace kessalo {

namespace {

using TextField = std::string ExposureRecord::*;
constexpr std::array<TextField, 12> kTextFields = {
    &ExposureRecord::timestamp, &ExposureRecord::path,   &ExposureRecord::content,
    &ExposureRecord::exposure,  &ExposureRecord::filter_name, &ExposureRecord::gain,
    &ExposureRecord::offset,    &ExposureRecord::binning, &ExposureRecord::width,
    &ExposureRecord::height,    &ExposureRecord::frame_type, &ExposureRecord::metadata_source};

}  // namespace

ExposureRecord exposure_record_of(const Json& exposure) {
  ExposureRecord record;
  record.timestamp = text_of(exposure, "timestamp");
  record.path = text_of(exposure, "path");
  record.content = text_of(exposure, "content");
  record.exposure = text_of(exposure, "exposure");
  record.filter_name = text_of(exposure, "filter");
  record.gain = text_of(exposure, "gain");
  record.offset = text_of(exposure, "offset");
  record.binning = text_of(exposure, "bin");
  record.width = text_of(exposure, "width");
  record.height = text_of(exposure, "height");
  record.frame_type = text_of(exposure, "frame_type");
  record.metadata_source = text_of(exposure, "metadata_source");
  record.line_number = int_of(exposure, "line_number");
  record.message_count = int_of(exposure, "message_count");
  return record;
}

void write_exposure(RecordFileWriter& writer, const ExposureRecord& exposure) {
  for (TextField field : kTextFields) writer.add_text(exposure.*field);
  writer.add_number(exposure.line_number);
  writer.add_number(exposure.message_count);
  writer.end_record();
}

bool read_exposure(RecordFileReader& reader, ExposureRecord& exposure) {
  if (!reader.next_record()) return false;
  for (TextField field : kTextFields) exposure.*field = reader.text();
  exposure.line_number = reader.number();
  exposure.message_count = reader.number();
  return true;
}

bool spill_exposure_records(std::vector<ExposureRecord>& exposures,
                            const std::filesystem::path& file) {
  if (exposures.empty()) return false;
  RecordFileWriter writer(file);
  for (const ExposureRecord& exposure : exposures) write_exposure(writer, exposure);
  writer.close();
  std::vector<ExposureRecord>().swap(exposures);
  return true;
}

void for_each_report_exposure(const Json& report,
                              const std::function<void(ExposureRecord&)>& take) {
  const std::string file = text_of(report, EXPOSURE_FILE_KEY);
  if (file.empty()) {
    for (const Json& item : list_of(report, "successful_exposures")) {
      if (!item.is_object()) continue;
      ExposureRecord exposure = exposure_record_of(item);
      take(exposure);
    }
    return;
  }
  RecordFileReader reader(platform::path_from_text(file), EXPOSURE_RECORDS);
  ExposureRecord exposure;
  while (read_exposure(reader, exposure)) take(exposure);
}

}  // namespace kessalo
