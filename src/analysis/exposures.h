// Exposure extraction: recognises the records that report a saved image
// and builds an ExposureRecord for each, with the settings that N.I.N.A.
// writes on surrounding lines ("Starting Exposure", "Processed Image",
// frame type words) carried over by a small per-scan state, and values the
// log lacks read from the image's FITS header through the metadata cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/exposure_values.h"
#include "analysis/log_report.h"

namespace kessalo {

struct RecordFields;

// How many lines a frame type word may lie before or after a saved-image
// record and still count for it.
inline constexpr int64_t FRAME_TYPE_CONTEXT_LINES = 6;
// Characters (code points) of message text an exposure record keeps.
inline constexpr size_t EXPOSURE_MESSAGE_LIMIT = 1200;

// The first frame type word ("LIGHT", "BIAS", "FLAT" or "DARK") in the
// texts joined by single blanks, in upper case; empty when there is none.
// The result views a static constant.
std::string_view extract_frame_type_from_text(std::initializer_list<std::string_view> texts);

// The values of a "Starting Exposure" message (exposure time, filter, gain,
// offset, binning, each without surrounding blanks, and the message's own
// frame type word); nothing for any other message. Width and height stay
// empty.
std::optional<ExposureValues> extract_starting_exposure(std::string_view message);

struct ImageSize {
  std::string width;
  std::string height;
};

// Width and height (digit texts) of a "Processed Image" message; nothing
// for any other message.
std::optional<ImageSize> extract_processed_image(std::string_view message);

// The exposure reported by a record whose message holds a success phrase
// and an image path, else nothing. Values come from `current` (the latest
// "Starting Exposure" values, may be null) and, when any of those is empty
// or absent, from the image's FITS header; the frame type falls back to
// `nearby_frame_type`. Only a failure to prepare the metadata database
// throws.
std::optional<ExposureRecord> extract_successful_exposure(const RecordFields& record,
                                                          int64_t line_number,
                                                          const ExposureValues* current,
                                                          std::string_view nearby_frame_type);

// The image path of `record` in Unicode full case folding: the key under
// which reports of one image are folded together.
std::string compact_exposure_key(const ExposureRecord& record);

// Folds `incoming` into `existing`: counts add up, the earlier timestamp
// (and then the smaller line number) wins, message text not yet contained
// is appended after " | " within `content_limit` characters, empty values
// are filled but never replaced, and "log+fits" sticks.
void merge_exposure_record(ExposureRecord& existing, const ExposureRecord& incoming,
                           size_t content_limit = EXPOSURE_MESSAGE_LIMIT);

// What one scan carries from line to line; starts empty for every log.
struct ExposureScanState {
  static constexpr size_t kNoRecord = static_cast<size_t>(-1);

  // Logs scanned without rows keep one record per image (see image_index).
  bool index_images = false;
  // The latest "Starting Exposure" values, updated by later lines; never
  // cleared once set.
  std::optional<ExposureValues> current{};
  // Index into the report's exposures of the record made or merged most
  // recently; cleared by each "Starting Exposure" record.
  size_t last_record = kNoRecord;
  // The last frame type word seen on any line, and that line's number.
  std::string_view recent_frame_type{};
  int64_t recent_frame_type_line = 0;
  // Case-folded image path to index into the report's exposures; used only
  // with index_images.
  std::unordered_map<std::string, size_t> image_index{};
};

// The frame types a record line passes on to its metadata and detection
// steps: its own word (message, source, member) and the one from a line at
// most FRAME_TYPE_CONTEXT_LINES earlier.
struct RecordFrameTypes {
  std::string_view own;
  std::string_view nearby;
};

// Frame-type step of a non-record line: its frame type word becomes the
// most recent one and may complete the last exposure record.
void exposure_frame_type_step(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                              std::string_view line, int64_t line_number);

// Frame-type step of a record line. The nearby frame type is taken before
// the line's own word replaces the most recent one.
RecordFrameTypes exposure_record_frame_type_step(ExposureScanState& state,
                                                 std::vector<ExposureRecord>& exposures,
                                                 const RecordFields& record,
                                                 int64_t line_number);

// Metadata step of a record line: "Starting Exposure" values, the line's
// frame type for the current values, and "Processed Image" sizes for the
// current values and the last exposure record.
void exposure_metadata_step(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                            std::string_view message, RecordFrameTypes frame_types);

// Detection step of a record line: a saved image becomes an exposure
// record, appended to `exposures` or, with index_images, merged into the
// record of the same image; returns whether it did (the record is then
// exposures[state.last_record]). May throw as extract_successful_exposure
// does.
bool exposure_detection_step(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                             const RecordFields& record, int64_t line_number,
                             RecordFrameTypes frame_types);

}  // namespace kessalo
