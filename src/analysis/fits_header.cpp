#include "analysis/fits_header.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "analysis/exposures.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr size_t kBlockSize = 2880;
constexpr size_t kCardSize = 80;
constexpr size_t kKeywordSize = 8;
constexpr size_t kValueIndicator = 8;
constexpr size_t kValueStart = 10;
// The metadata reader runs for every new image of a scan, so a header
// without END must not make it read a whole image; the preview reader reads
// one file on request and allows far longer headers.
constexpr size_t kMetadataByteLimit = 1024 * 1024;
constexpr size_t kPreviewByteLimit = 16 * 1024 * 1024;

bool is_trimmed_char(char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_trimmed_char(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_trimmed_char(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  return ascii_lower(text) == lower_word;
}

// Reads a run of digits in which single underscores may stand between two
// digits, appending the digits to `out`. Returns the number of digits, or
// -1 when an underscore is misplaced.
int read_digits(std::string_view text, size_t& pos, std::string& out) {
  int count = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (is_digit(c)) {
      out.push_back(c);
      ++count;
      ++pos;
    } else if (c == '_' && count > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  if (pos < text.size() && text[pos] == '_') return -1;
  return count;
}

// Parses an already trimmed decimal number: optional sign, digits with an
// optional point, optional exponent, single underscores between digits, or
// inf, infinity and nan in any case. Values beyond the double range become
// infinite or zero, as a decimal reader rounds them.
std::optional<double> parse_fits_number(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  std::string_view rest = text.substr(pos);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::string clean;
  int integer_digits = read_digits(text, pos, clean);
  if (integer_digits < 0) return std::nullopt;
  int fraction_digits = 0;
  if (pos < text.size() && text[pos] == '.') {
    clean.push_back('.');
    ++pos;
    fraction_digits = read_digits(text, pos, clean);
    if (fraction_digits < 0) return std::nullopt;
  }
  if (integer_digits + fraction_digits == 0) return std::nullopt;
  const size_t mantissa_size = clean.size();
  std::string exponent_digits;
  bool negative_exponent = false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      negative_exponent = text[pos] == '-';
      ++pos;
    }
    if (read_digits(text, pos, exponent_digits) <= 0) return std::nullopt;
    clean += negative_exponent ? "e-" : "e";
    clean += exponent_digits;
  }
  if (pos != text.size()) return std::nullopt;

  double value = 0;
  auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Out of range means either beyond the largest double or below the
    // smallest; the decimal magnitude tells which.
    size_t first_nonzero = clean.find_first_of("123456789");
    if (first_nonzero >= mantissa_size) return negative ? -0.0 : 0.0;
    int64_t magnitude = integer_digits - static_cast<int64_t>(first_nonzero);
    if (first_nonzero > static_cast<size_t>(integer_digits)) ++magnitude;  // skip the point
    int64_t exponent = 0;
    for (char c : exponent_digits) {
      exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    magnitude += negative_exponent ? -exponent : exponent;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != clean.data() + clean.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string_view header_value(const FitsHeaderMap& header, std::string_view key) {
  auto found = header.find(key);
  return found == header.end() ? std::string_view() : std::string_view(found->second);
}

// Adds the cards of one block to `header`; returns true when the END card
// was among them. Bytes above 0x7F are dropped before the block is cut into
// cards, so one such byte shifts every later card of the block.
bool add_block_cards(std::string_view block, FitsHeaderMap& header) {
  std::string text;
  text.reserve(block.size());
  std::copy_if(block.begin(), block.end(), std::back_inserter(text),
               [](char c) { return static_cast<unsigned char>(c) <= 0x7F; });
  for (size_t start = 0; start < text.size(); start += kCardSize) {
    std::string_view card = std::string_view(text).substr(start, kCardSize);
    std::string keyword = fits_keyword_name(card.substr(0, kKeywordSize));
    if (keyword.empty()) continue;
    if (keyword == "END") return true;
    std::string value = read_fits_card_value(card);
    if (!value.empty()) header.insert_or_assign(std::move(keyword), std::move(value));
  }
  return false;
}

// Reads whole blocks while fewer than `byte_limit` bytes have been read,
// stopping after the block with the END card or at the end of the file.
FitsHeader read_header_blocks(const std::filesystem::path& path, size_t byte_limit) {
  const platform::File in = platform::open_regular_file(path, "open FITS file");
  FitsHeader header;
  std::string block(kBlockSize, '\0');
  size_t bytes_read = 0;
  while (bytes_read < byte_limit) {
    errno = 0;
    const size_t count = std::fread(block.data(), 1, kBlockSize, in.get());
    if (count < kBlockSize && std::ferror(in.get())) {
      throw std::system_error(errno ? errno : EIO, std::generic_category(),
                              fmt::format("read FITS file {}", platform::path_text(path)));
    }
    if (count == 0) break;
    bytes_read += count;
    if (add_block_cards(std::string_view(block).substr(0, count), header.values)) break;
    if (count < kBlockSize) break;
  }
  header.data_offset = static_cast<int64_t>(bytes_read);
  return header;
}

}  // namespace

std::string read_fits_card_value(std::string_view card) {
  if (card.size() < kValueStart || card[kValueIndicator] != '=') return {};
  std::string_view value = card.substr(kValueStart, kCardSize - kValueStart);
  // The comment slash is looked for before quotes, so 'L/R' reads as L.
  return fits_value_text(value.substr(0, value.find('/')));
}

std::string fits_keyword_name(std::string_view written) {
  std::string keyword(trim(written));
  for (char& c : keyword) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return keyword;
}

std::string fits_value_text(std::string_view written) {
  std::string_view value = trim(written);
  if (!value.empty() && value.front() == '\'') {
    value.remove_prefix(1);
    value = value.substr(0, value.find('\''));
  }
  return std::string(trim(value));
}

std::string first_header_value(const FitsHeaderMap& header,
                               std::span<const std::string_view> keys) {
  for (std::string_view key : keys) {
    std::string_view value = trim(header_value(header, key));
    if (!value.empty()) return std::string(value);
  }
  return {};
}

std::string format_fits_number(std::string_view value) {
  std::string_view text = trim(value);
  if (text.empty()) return {};
  // A whole number written in digits is kept as written, not passed through
  // a double ("18446744073709551615" stays).
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (!digits.empty() && digits.size() <= FITS_NUMBER_SHOWN_CHARS &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) return "0";
    std::string whole(negative ? "-" : "");
    whole.append(digits);
    return whole;
  }
  std::optional<double> number = parse_fits_number(text);
  if (!number) return std::string(text);
  double x = *number;
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0) return "0";
  if (std::trunc(x) == x) {
    std::string whole = fmt::format("{:.0f}", x);
    // 1e308 would take 309 digits: such a number keeps its shortest form.
    if (whole.size() > FITS_NUMBER_SHOWN_CHARS) return fmt::format("{}", x);
    return whole;
  }
  std::string fixed = fmt::format("{:.8f}", x);
  fixed.erase(fixed.find_last_not_of('0') + 1);
  if (fixed.back() == '.') fixed.pop_back();
  return fixed;
}

ExposureValues exposure_values_from_keywords(const FitsHeaderMap& header) {
  ExposureValues result;
  // Only the value found first is examined; another keyword of the set
  // never stands in when it names no frame type.
  result.frame_type =
      extract_frame_type_from_text({first_header_value(header, FITS_HEADER_TYPE_KEYS)});
  result.exposure = format_fits_number(first_header_value(header, FITS_EXPOSURE_KEYS));
  result.filter = first_header_value(header, FITS_FILTER_KEYS);
  result.gain = format_fits_number(first_header_value(header, FITS_GAIN_KEYS));
  result.offset = format_fits_number(first_header_value(header, FITS_OFFSET_KEYS));
  result.bin = std::string(header_value(header, "BINNING"));
  if (result.bin.empty()) {
    std::string x = first_header_value(header, FITS_XBIN_KEYS);
    std::string y = first_header_value(header, FITS_YBIN_KEYS);
    if (!x.empty() || !y.empty()) {
      result.bin = fmt::format("{}x{}", format_fits_number(x.empty() ? y : x),
                               format_fits_number(y.empty() ? x : y));
    }
  }
  return result;
}

ExposureValues read_fits_header_values(const std::filesystem::path& path) {
  FitsHeader header;
  try {
    header = read_header_blocks(path, kMetadataByteLimit);
  } catch (const std::exception&) {
    // A missing, locked or unreadable image only means the log's own values
    // stand; it must never end the scan.
    return {};
  }
  ExposureValues result = exposure_values_from_keywords(header.values);
  result.width = format_fits_number(header_value(header.values, "NAXIS1"));
  result.height = format_fits_number(header_value(header.values, "NAXIS2"));
  return result;
}

FitsHeader read_fits_header(const std::filesystem::path& path) {
  return read_header_blocks(path, kPreviewByteLimit);
}

double fits_header_float(const FitsHeaderMap& header, std::string_view key,
                         double default_value) {
  auto found = header.find(key);
  if (found == header.end()) return default_value;
  return parse_fits_number(trim(found->second)).value_or(default_value);
}

}  // namespace kessalo
