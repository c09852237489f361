// The record form: the thirteen texts of an exposure record, each as its
// length (32 bits) and bytes, then its line number and message count (64
// bits each), in the byte order of the machine that also reads them back.
// A length of all ones marks the end of the file.
#include "analysis/exposure_spill.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kFlushBytes = 1 << 20;
constexpr uint32_t kEndMark = 0xFFFFFFFF;

using TextField = std::string ExposureRecord::*;
constexpr std::array<TextField, 12> kTextFields = {
    &ExposureRecord::timestamp, &ExposureRecord::path,   &ExposureRecord::content,
    &ExposureRecord::exposure,  &ExposureRecord::filter_name, &ExposureRecord::gain,
    &ExposureRecord::offset,    &ExposureRecord::binning, &ExposureRecord::width,
    &ExposureRecord::height,    &ExposureRecord::frame_type, &ExposureRecord::metadata_source};

template <typename Number>
void append_number(std::string& out, Number value) {
  char bytes[sizeof(Number)];
  std::memcpy(bytes, &value, sizeof(Number));
  out.append(bytes, sizeof(Number));
}

[[noreturn]] void fail(const char* operation, const std::filesystem::path& file,
                       std::error_code error = std::make_error_code(std::io_errc::stream)) {
  throw std::filesystem::filesystem_error(operation, file, error);
}

[[noreturn]] void unreadable(const std::filesystem::path& file) {
  throw std::runtime_error(
      fmt::format("cannot read the exposures kept in {}", platform::path_text(file)));
}

void flush_writer(ExposureFileWriter& writer) {
  errno = 0;
  if (std::fwrite(writer.text.data(), 1, writer.text.size(), writer.out.get()) !=
      writer.text.size()) {
    fail("write", writer.file, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
  }
  writer.text.clear();
}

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

// The spill folder lives only while a run goes on and the next run removes
// it, so a file cut short by a crash is never read; unlike the program's
// lasting files, this one is written in place.
ExposureFileWriter open_exposure_file(const std::filesystem::path& file) {
  ExposureFileWriter writer{.file = file, .out = {}, .text = {}, .items = 0};
  try {
    writer.out = platform::create_new_file(file);
    if (!writer.out) {
      std::error_code error;
      std::filesystem::remove(file, error);
      if (error) fail("open for writing", file, error);
      writer.out = platform::create_new_file(file);
    }
  } catch (const std::system_error& error) {
    fail("open for writing", file, error.code());
  }
  if (!writer.out) fail("open for writing", file, std::make_error_code(std::errc::file_exists));
  return writer;
}

void write_exposure(ExposureFileWriter& writer, const ExposureRecord& exposure) {
  for (TextField field : kTextFields) {
    const std::string& text = exposure.*field;
    append_number(writer.text, static_cast<uint32_t>(text.size()));
    writer.text += text;
  }
  append_number(writer.text, exposure.line_number);
  append_number(writer.text, exposure.message_count);
  ++writer.items;
  if (writer.text.size() >= kFlushBytes) flush_writer(writer);
}

void close_exposure_file(ExposureFileWriter& writer) {
  append_number(writer.text, kEndMark);
  flush_writer(writer);
  errno = 0;
  if (std::fclose(writer.out.release()) != 0) {
    fail("write", writer.file, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
  }
}

ExposureFileReader open_exposure_reader(const std::filesystem::path& file) {
  ExposureFileReader reader{
      .file = file, .in = {}, .block = std::vector<char>(kFlushBytes), .read = 0, .end = 0};
  try {
    reader.in = platform::open_regular_file(file, "read exposures from");
  } catch (const std::system_error&) {
    unreadable(file);
  }
  return reader;
}

namespace {

// The next `size` bytes of the file; throws when it ends before them.
std::string_view take_bytes(ExposureFileReader& reader, size_t size) {
  if (reader.end - reader.read < size) {
    // Keep the rest of the block and read on behind it.
    const size_t rest = reader.end - reader.read;
    std::memmove(reader.block.data(), reader.block.data() + reader.read, rest);
    if (reader.block.size() < size) reader.block.resize(size);
    const size_t got =
        std::fread(reader.block.data() + rest, 1, reader.block.size() - rest, reader.in.get());
    reader.read = 0;
    reader.end = rest + got;
    if (reader.end < size) unreadable(reader.file);
  }
  const std::string_view bytes(reader.block.data() + reader.read, size);
  reader.read += size;
  return bytes;
}

template <typename Number>
Number take_number(ExposureFileReader& reader) {
  Number value;
  std::memcpy(&value, take_bytes(reader, sizeof(Number)).data(), sizeof(Number));
  return value;
}

}  // namespace

bool read_exposure(ExposureFileReader& reader, ExposureRecord& exposure) {
  for (size_t i = 0; i < kTextFields.size(); ++i) {
    const auto length = take_number<uint32_t>(reader);
    if (i == 0 && length == kEndMark) return false;
    exposure.*kTextFields[i] = take_bytes(reader, length);
  }
  exposure.line_number = take_number<int64_t>(reader);
  exposure.message_count = take_number<int64_t>(reader);
  return true;
}

void spill_report_exposures(Json& report, const std::filesystem::path& file) {
  auto found = report.find("successful_exposures");
  if (found == report.end() || !found->is_array() || found->empty()) return;
  // Taken out before the key is added: adding a key moves the report's items.
  const Json exposures = std::exchange(*found, Json::array());
  ExposureFileWriter writer = open_exposure_file(file);
  for (const Json& exposure : exposures) {
    if (exposure.is_object()) write_exposure(writer, exposure_record_of(exposure));
  }
  close_exposure_file(writer);
  report[std::string(EXPOSURES_CACHE_KEY)] = platform::path_text(file);
}

bool spill_exposure_records(std::vector<ExposureRecord>& exposures,
                            const std::filesystem::path& file) {
  if (exposures.empty()) return false;
  ExposureFileWriter writer = open_exposure_file(file);
  for (const ExposureRecord& exposure : exposures) write_exposure(writer, exposure);
  close_exposure_file(writer);
  std::vector<ExposureRecord>().swap(exposures);
  return true;
}

void for_each_report_exposure(const Json& report,
                              const std::function<void(ExposureRecord&)>& take) {
  const std::string file = text_of(report, EXPOSURES_CACHE_KEY);
  if (file.empty()) {
    for (const Json& item : list_of(report, "successful_exposures")) {
      if (!item.is_object()) continue;
      ExposureRecord exposure = exposure_record_of(item);
      take(exposure);
    }
    return;
  }
  ExposureFileReader reader = open_exposure_reader(platform::path_from_text(file));
  ExposureRecord exposure;
  while (read_exposure(reader, exposure)) take(exposure);
}

}  // namespace kessalo
