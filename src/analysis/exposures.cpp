// How the carry-over works: N.I.N.A. writes the settings of an exposure on a
// "Starting Exposure" record before it, the image size on a "Processed
// Image" record, the saved image on a record of its own and frame type words
// on lines around them. The scan keeps the latest "Starting Exposure" values
// for every image that follows, lets a frame type word reach a saved image
// up to FRAME_TYPE_CONTEXT_LINES lines away in either direction, and lets a
// later "Processed Image" record fill the size of the last saved image.
//
// The frame-type step runs on every line of logs of hundreds of megabytes,
// and the other steps on every record, so each pattern sits behind a cheap
// test of something its match cannot do without.
#include "analysis/exposures.h"

#include <algorithm>
#include <array>

#include "analysis/exposure_patterns.h"
#include "analysis/fits_cache.h"
#include "analysis/frame_type_scan.h"
#include "analysis/log_scan.h"
#include "base/regex.h"
#include "base/text.h"

namespace kessalo {

namespace {

struct ExposurePatterns {
  Regex success{EXPOSURE_SUCCESS_RE, {.caseless = true}};
  Regex starting{STARTING_EXPOSURE_RE, {.caseless = true}};
  Regex processed{PROCESSED_IMAGE_RE, {.caseless = true}};
  Regex image_path{IMAGE_PATH_RE, {.caseless = true}};
  size_t exposure = starting.group("exposure");
  size_t filter = starting.group("filter");
  size_t gain = starting.group("gain");
  size_t offset = starting.group("offset");
  size_t binning = starting.group("binning");
  size_t width = processed.group("width");
  size_t height = processed.group("height");
  size_t width2 = processed.group("width2");
  size_t height2 = processed.group("height2");
};

const ExposurePatterns& patterns() {
  static const ExposurePatterns compiled;
  return compiled;
}

constexpr unsigned char ascii_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Finds any of a few ASCII needles of one length in any letter case, by
// Horspool's method: the byte under the window's last position says how
// far the window may move, so most bytes of a line are never looked at.
template <size_t Count, size_t Length>
class CaselessSkipSearch {
 public:
  static_assert(Length >= 1 && Length < 256);

  // Only the first Length characters of each word are used.
  explicit constexpr CaselessSkipSearch(std::array<std::string_view, Count> words) {
    shift_.fill(static_cast<uint8_t>(Length));
    for (size_t n = 0; n < Count; ++n) {
      for (size_t j = 0; j < Length; ++j) {
        needles_[n][j] = ascii_lower(static_cast<unsigned char>(words[n][j]));
      }
      for (size_t j = 0; j + 1 < Length; ++j) {
        for (unsigned char c : both_cases(needles_[n][j])) {
          shift_[c] = std::min(shift_[c], static_cast<uint8_t>(Length - 1 - j));
        }
      }
    }
    shift_after_check_ = shift_;
    // A zero shift marks the bytes that can end a needle: only there is a
    // window compared.
    for (const auto& needle : needles_) {
      for (unsigned char c : both_cases(needle[Length - 1])) shift_[c] = 0;
    }
  }

  bool found_in(std::string_view text) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i + Length <= text.size()) {
      unsigned char last = bytes[i + Length - 1];
      size_t shift = shift_[last];
      if (shift == 0) {
        if (matches_at(bytes + i)) return true;
        shift = shift_after_check_[last];
      }
      i += shift;
    }
    return false;
  }

 private:
  static constexpr std::array<unsigned char, 2> both_cases(unsigned char lower) {
    bool letter = lower >= 'a' && lower <= 'z';
    return {lower, letter ? static_cast<unsigned char>(lower - ('a' - 'A')) : lower};
  }
  bool matches_at(const unsigned char* window) const {
    for (const auto& needle : needles_) {
      size_t j = 0;
      while (j < Length && ascii_lower(window[j]) == needle[j]) ++j;
      if (j == Length) return true;
    }
    return false;
  }

  std::array<std::array<unsigned char, Length>, Count> needles_{};
  std::array<uint8_t, 256> shift_{};
  std::array<uint8_t, 256> shift_after_check_{};
};

constexpr CaselessSkipSearch<1, 15> PROCESSED_IMAGE_PHRASE({"Processed Image"});

// The frame type word of one text, as a view of a constant.
std::string_view frame_type_word(std::string_view text) { return find_frame_type_word(text); }

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kBlanks);
  return std::string(text.substr(begin, end - begin + 1));
}

std::string_view first_non_empty(std::string_view a, std::string_view b) {
  return a.empty() ? b : a;
}

// The seven values a record takes from the carried values, else from the
// FITS header; the frame type follows a rule of its own.
struct CarriedField {
  std::string ExposureValues::*values;
  std::string ExposureRecord::*record;
};
constexpr std::array<CarriedField, 7> CARRIED_FIELDS = {{
    {&ExposureValues::exposure, &ExposureRecord::exposure},
    {&ExposureValues::filter, &ExposureRecord::filter_name},
    {&ExposureValues::gain, &ExposureRecord::gain},
    {&ExposureValues::offset, &ExposureRecord::offset},
    {&ExposureValues::bin, &ExposureRecord::binning},
    {&ExposureValues::width, &ExposureRecord::width},
    {&ExposureValues::height, &ExposureRecord::height},
}};

constexpr std::string_view kLogAndFits = "log+fits";
constexpr std::string_view kContentSeparator = " | ";

// Makes `word`, seen on line `line_number`, the most recent frame type and
// gives it to the last exposure record when that lacks one and lies close
// enough before.
void note_frame_type(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                     std::string_view word, int64_t line_number) {
  state.recent_frame_type = word;
  state.recent_frame_type_line = line_number;
  if (state.last_record == ExposureScanState::kNoRecord) return;
  ExposureRecord& last = exposures[state.last_record];
  if (last.frame_type.empty() && line_number - last.line_number <= FRAME_TYPE_CONTEXT_LINES) {
    last.frame_type = word;
  }
}

}  // namespace

std::string_view extract_frame_type_from_text(std::initializer_list<std::string_view> texts) {
  // A word cannot span the joining blank, and a blank next to a word is no
  // letter or digit, so searching the texts one by one finds the same first
  // word as searching them joined.
  for (std::string_view text : texts) {
    std::string_view word = frame_type_word(text);
    if (!word.empty()) return word;
  }
  return {};
}

std::optional<ExposureValues> extract_starting_exposure(std::string_view message) {
  // The pattern needs at least four semicolons.
  if (message.find(';') == std::string_view::npos) return std::nullopt;
  const ExposurePatterns& p = patterns();
  RegexMatch match;
  if (!p.starting.search(message, &match)) return std::nullopt;
  ExposureValues values;
  values.exposure = trimmed(match[p.exposure]);
  values.filter = trimmed(match[p.filter]);
  values.gain = trimmed(match[p.gain]);
  values.offset = trimmed(match[p.offset]);
  values.bin = trimmed(match[p.binning]);
  values.frame_type = frame_type_word(message);
  return values;
}

std::optional<ImageSize> extract_processed_image(std::string_view message) {
  if (!PROCESSED_IMAGE_PHRASE.found_in(message)) return std::nullopt;
  const ExposurePatterns& p = patterns();
  RegexMatch match;
  if (!p.processed.search(message, &match)) return std::nullopt;
  if (match.has(p.width)) {
    return ImageSize{std::string(match[p.width]), std::string(match[p.height])};
  }
  return ImageSize{std::string(match[p.width2]), std::string(match[p.height2])};
}

std::optional<ExposureRecord> extract_successful_exposure(const RecordFields& record,
                                                          int64_t line_number,
                                                          const ExposureValues* current,
                                                          std::string_view nearby_frame_type) {
  std::string_view message = record.message;
  // Every image path starts with a drive letter, a colon and a backslash.
  if (message.find(":\\") == std::string_view::npos) return std::nullopt;
  const ExposurePatterns& p = patterns();
  RegexMatch match;
  if (!p.success.search(message)) return std::nullopt;
  if (!p.image_path.search(message, &match)) return std::nullopt;
  std::string_view path = match[1];

  ExposureValues fits;
  if (!current || current->any_empty()) fits = cached_fits_metadata(path);
  static const ExposureValues kNoValues;
  const ExposureValues& carried = current ? *current : kNoValues;

  ExposureRecord exposure;
  exposure.line_number = line_number;
  exposure.timestamp = record.timestamp;
  exposure.path = path;
  exposure.content = utf8_prefix(message, EXPOSURE_MESSAGE_LIMIT);
  for (const CarriedField& field : CARRIED_FIELDS) {
    exposure.*field.record = first_non_empty(carried.*field.values, fits.*field.values);
  }
  exposure.frame_type = first_non_empty(
      first_non_empty(frame_type_word(message), carried.frame_type),
      first_non_empty(nearby_frame_type, fits.frame_type));
  if (fits.any_set()) exposure.metadata_source = kLogAndFits;
  return exposure;
}

std::string compact_exposure_key(const ExposureRecord& record) { return case_fold(record.path); }

void merge_exposure_record(ExposureRecord& existing, const ExposureRecord& incoming,
                           size_t content_limit) {
  existing.message_count += incoming.message_count;
  if (!incoming.timestamp.empty() &&
      (existing.timestamp.empty() || existing.timestamp > incoming.timestamp)) {
    existing.timestamp = incoming.timestamp;
    existing.line_number = std::min(existing.line_number, incoming.line_number);
  }
  if (!incoming.content.empty() && existing.content.find(incoming.content) == std::string::npos) {
    existing.content.append(kContentSeparator).append(incoming.content);
    existing.content.resize(utf8_prefix(existing.content, content_limit).size());
  }
  for (const CarriedField& field : CARRIED_FIELDS) {
    if ((existing.*field.record).empty()) existing.*field.record = incoming.*field.record;
  }
  if (existing.frame_type.empty()) existing.frame_type = incoming.frame_type;
  for (std::string ExposureRecord::*field :
       {&ExposureRecord::hfr, &ExposureRecord::stars, &ExposureRecord::target}) {
    if ((existing.*field).empty()) existing.*field = incoming.*field;
  }
  if (incoming.metadata_source == kLogAndFits) existing.metadata_source = kLogAndFits;
}

void exposure_frame_type_step(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                              std::string_view line, int64_t line_number) {
  std::string_view word = frame_type_word(line);
  if (!word.empty()) note_frame_type(state, exposures, word, line_number);
}

RecordFrameTypes exposure_record_frame_type_step(ExposureScanState& state,
                                                 std::vector<ExposureRecord>& exposures,
                                                 const RecordFields& record,
                                                 int64_t line_number) {
  RecordFrameTypes types;
  if (line_number - state.recent_frame_type_line <= FRAME_TYPE_CONTEXT_LINES) {
    types.nearby = state.recent_frame_type;
  }
  types.own = extract_frame_type_from_text({record.message, record.source, record.member});
  if (!types.own.empty()) note_frame_type(state, exposures, types.own, line_number);
  return types;
}

void exposure_metadata_step(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                            std::string_view message, RecordFrameTypes frame_types) {
  if (std::optional<ExposureValues> starting = extract_starting_exposure(message)) {
    if (starting->frame_type.empty()) {
      starting->frame_type = first_non_empty(frame_types.own, frame_types.nearby);
    }
    state.current = std::move(*starting);
    state.last_record = ExposureScanState::kNoRecord;
  } else if (!frame_types.own.empty() && state.current) {
    state.current->frame_type = frame_types.own;
  }
  if (std::optional<ImageSize> size = extract_processed_image(message)) {
    if (state.current) {
      state.current->width = size->width;
      state.current->height = size->height;
    }
    if (state.last_record != ExposureScanState::kNoRecord) {
      ExposureRecord& last = exposures[state.last_record];
      if (last.width.empty() || last.height.empty()) {
        last.width = size->width;
        last.height = size->height;
      }
    }
  }
}

bool exposure_detection_step(ExposureScanState& state, std::vector<ExposureRecord>& exposures,
                             const RecordFields& record, int64_t line_number,
                             RecordFrameTypes frame_types) {
  std::optional<ExposureRecord> exposure = extract_successful_exposure(
      record, line_number, state.current ? &*state.current : nullptr,
      first_non_empty(frame_types.own, frame_types.nearby));
  if (!exposure) return false;
  if (!state.index_images) {
    state.last_record = exposures.size();
    exposures.push_back(std::move(*exposure));
    return true;
  }
  auto [known, is_new] = state.image_index.try_emplace(compact_exposure_key(*exposure),
                                                       exposures.size());
  if (is_new) {
    exposures.push_back(std::move(*exposure));
  } else {
    merge_exposure_record(exposures[known->second], *exposure);
  }
  state.last_record = known->second;
  return true;
}

}  // namespace kessalo
