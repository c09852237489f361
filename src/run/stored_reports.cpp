// How this works: the JSON parser reports what it reads as events (a key, a
// text, the start of a list, ...). A small builder turns the events of one
// value into that value; the handler below keeps one builder for the schema
// tag, one for the report being read and one for the exposure being read,
// and knows from the nesting depth which of them the next event belongs to.
#include "run/stored_reports.h"

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kessalo {

namespace {

// One JSON value built from parser events. Duplicate keys keep the first
// place and the last value, as the parser's own tree does.
struct ValueBuilder {
  Json value;
  std::vector<Json*> open;  // containers being filled, innermost last
  std::string key;          // key of the next member of an open mapping

  Json* put(Json item) {
    if (open.empty()) {
      value = std::move(item);
      return &value;
    }
    Json& container = *open.back();
    if (container.is_array()) {
      container.push_back(std::move(item));
      return &container.back();
    }
    Json& member = container[key];
    member = std::move(item);
    return &member;
  }
  void start(Json container) { open.push_back(put(std::move(container))); }
  void end() { open.pop_back(); }
};

// Nesting depths of the analysis file's parts: the top-level mapping is at
// depth 1, the `reports` list at 2, a report at 3, its exposure list at 4.
constexpr size_t kTop = 1;
constexpr size_t kReports = 2;
constexpr size_t kReport = 3;
constexpr size_t kExposures = 4;

class StoredReportReader final : public nlohmann::json_sax<Json> {
 public:
  explicit StoredReportReader(const StoredReportSink& sink) : sink_(sink) {}

  bool complete() const { return saw_reports_; }
  Json schema() const { return schema_.value; }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return start(Json::object()); }
  bool start_array(std::size_t) override { return start(Json::array()); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool key(string_t& key) override {
    if (depth_ == kTop) {
      top_key_ = key;
    } else if (ValueBuilder* builder = target()) {
      builder->key = key;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // The builder of the value being read, or null for a value that is
  // skipped.
  ValueBuilder* target() {
    if (in_schema_) return &schema_;
    if (in_exposures_ && depth_ >= kExposures) return wanted_ ? &exposure_ : nullptr;
    if (in_report_) return &report_;
    return nullptr;
  }

  // An item of a wanted exposure list is complete once the depth is back at
  // the list's.
  void hand_over_exposure() {
    if (in_exposures_ && wanted_ && depth_ == kExposures) sink_.exposure(std::move(exposure_.value));
  }

  bool scalar(Json value) {
    if (depth_ == kTop) {
      if (top_key_ == "reports") return false;
      if (top_key_ == "analysis_schema") schema_.put(std::move(value));
      return true;
    }
    if (depth_ == 0) return false;  // the file is no mapping
    if (ValueBuilder* builder = target()) builder->put(std::move(value));
    hand_over_exposure();
    return true;
  }

  bool start(Json container) {
    const bool is_list = container.is_array();
    if (depth_ == 0 && is_list) return false;  // the file is no mapping
    if (depth_ == kTop) {
      if (top_key_ == "reports") {
        if (!is_list) return false;
        saw_reports_ = true;
        in_reports_ = true;
      }
      in_schema_ = top_key_ == "analysis_schema";
    } else if (depth_ == kReports && in_reports_ && !is_list) {
      in_report_ = true;
      report_ = ValueBuilder{};
    } else if (depth_ == kReport && in_report_ && is_list &&
               report_.key == "successful_exposures") {
      report_.put(Json::array());
      in_exposures_ = true;
      wanted_ = sink_.exposures_wanted(report_.value);
      ++depth_;
      return true;
    }
    if (ValueBuilder* builder = target()) builder->start(std::move(container));
    ++depth_;
    return true;
  }

  bool end() {
    --depth_;
    if (in_exposures_ && depth_ == kReport) {
      in_exposures_ = false;  // the exposure list ends
      return true;
    }
    if (ValueBuilder* builder = target()) builder->end();
    hand_over_exposure();
    if (in_report_ && depth_ == kReports) {
      in_report_ = false;
      sink_.report(std::move(report_.value));
    }
    if (depth_ == kTop) {
      in_schema_ = false;
      in_reports_ = false;
    }
    return true;
  }

  const StoredReportSink& sink_;
  size_t depth_ = 0;
  std::string top_key_;
  ValueBuilder schema_;
  ValueBuilder report_;
  ValueBuilder exposure_;
  bool saw_reports_ = false;
  bool in_schema_ = false;
  bool in_reports_ = false;
  bool in_report_ = false;
  bool in_exposures_ = false;
  bool wanted_ = false;
};

// A stream of the bytes [offset, offset + length) of a file between a
// prefix and a suffix, read a block at a time.
class RangeBuffer : public std::streambuf {
 public:
  RangeBuffer(std::ifstream& file, std::string_view prefix, uint64_t offset, uint64_t length,
              std::string_view suffix)
      : file_(file), prefix_(prefix), left_(length), suffix_(suffix), block_(kBlockBytes) {
    file_.seekg(static_cast<std::streamoff>(offset));
    set(prefix_);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (part_ == Part::prefix) {
      part_ = Part::range;
    }
    if (part_ == Part::range) {
      if (left_ > 0 && file_) {
        file_.read(block_.data(), static_cast<std::streamsize>(std::min<uint64_t>(left_, block_.size())));
        const auto got = static_cast<size_t>(file_.gcount());
        if (got > 0) {
          left_ -= got;
          setg(block_.data(), block_.data(), block_.data() + got);
          return traits_type::to_int_type(*gptr());
        }
      }
      part_ = Part::suffix;
      set(suffix_);
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    }
    return traits_type::eof();
  }

 private:
  static constexpr size_t kBlockBytes = 1 << 16;
  enum class Part { prefix, range, suffix };

  void set(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }

  std::ifstream& file_;
  std::string_view prefix_;
  uint64_t left_;
  std::string_view suffix_;
  std::vector<char> block_;
  Part part_ = Part::prefix;
};

}  // namespace

bool read_stored_report_ranges(const std::filesystem::path& file,
                               std::span<const StoredReportRange> ranges,
                               const StoredReportSink& sink) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  for (const StoredReportRange& range : ranges) {
    RangeBuffer buffer(in, R"({"reports":[)", range.offset, range.length, "]}");
    std::istream stream(&buffer);
    StoredReportReader reader(sink);
    if (!Json::sax_parse(stream, &reader) || !reader.complete()) return false;
    in.clear();
  }
  return true;
}

std::optional<Json> read_stored_reports(const std::filesystem::path& file,
                                        const StoredReportSink& sink) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  StoredReportReader reader(sink);
  if (!Json::sax_parse(in, &reader) || !reader.complete()) return std::nullopt;
  return reader.schema();
}

}  // namespace kessalo
