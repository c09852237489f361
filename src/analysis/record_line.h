// The record grammar of a N.I.N.A. log line: "timestamp|LEVEL|source|member|
// line|message". The scan asks this of every line of logs of hundreds of
// megabytes, so the matcher splits at the first five bars and checks the
// timestamp and the level sixteen bytes at a time instead of running the
// record pattern; a test holds the two to the same answers.
#pragma once

#include <string_view>

namespace kessalo {

// The fields of one record line; views into the line.
struct RecordFields {
  std::string_view timestamp;
  std::string_view level;
  std::string_view source;
  std::string_view member;
  std::string_view code_line;
  std::string_view message;
};

// Parses a record line; false for a non-record line.
bool parse_record_line(std::string_view line, RecordFields* fields);

}  // namespace kessalo
