// An exposure record: its fifteen texts, then its line number and message
// count.
#include "analysis/exposure_spill.h"

#include <array>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace kessalo {

namespace {

using TextField = std::string ExposureRecord::*;
// The order of the entries is the order of the texts in the file. Writing, appending and reading
// all walk this array, so moving an entry makes an already written file load its texts into the
// wrong members.
constexpr std::array<TextField, 15> kTextFields = {
    &ExposureRecord::timestamp, &ExposureRecord::path,   &ExposureRecord::content,
    &ExposureRecord::exposure,  &ExposureRecord::filter_name, &ExposureRecord::gain,
    &ExposureRecord::offset,    &ExposureRecord::binning, &ExposureRecord::width,
    &ExposureRecord::height,    &ExposureRecord::frame_type, &ExposureRecord::metadata_source,
    &ExposureRecord::hfr,       &ExposureRecord::stars,  &ExposureRecord::target};

}  // namespace

void append_exposure_record(std::string& out, const ExposureRecord& exposure) {
  for (TextField field : kTextFields) append_record_text(out, exposure.*field);
  // A number added here belongs at the same place in write_exposure and read_exposure too.
  append_record_number(out, exposure.line_number);
  append_record_number(out, exposure.message_count);
}

void write_exposure(RecordFileWriter& writer, const ExposureRecord& exposure) {
  for (TextField field : kTextFields) writer.add_text(exposure.*field);
  writer.add_number(exposure.line_number);
  writer.add_number(exposure.message_count);
  writer.end_record();
}

bool read_exposure(RecordFileReader& reader, ExposureRecord& exposure) {
  if (!reader.next_record()) return false;
  // Every listed text is assigned anew, so a reused `exposure` keeps nothing from the record
  // before, even if its strings were moved from.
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
  // Swapping with a temporary releases the vector's memory, which clear() would keep. It comes
  // last so that an exception while writing leaves the records in the list.
  std::vector<ExposureRecord>().swap(exposures);
  return true;
}

void spill_exposure_list(ExposureList& list, const std::filesystem::path& file) {
  // A second call finds `held` empty and gets false, so the name of the earlier file stays.
  if (spill_exposure_records(list.held, file)) list.file = platform::path_text(file);
}

void for_each_exposure(const ExposureList& list, const std::function<void(ExposureRecord&)>& take) {
  if (list.file.empty()) {
    for (const ExposureRecord& held : list.held) {
      // `take` gets a copy because it may move from the record, while the list must survive for
      // another pass.
      ExposureRecord exposure = held;
      take(exposure);
    }
    return;
  }
  RecordFileReader reader(platform::path_from_text(list.file), EXPOSURE_RECORDS);
  ExposureRecord exposure;
  while (read_exposure(reader, exposure)) take(exposure);
}

}  // namespace kessalo
