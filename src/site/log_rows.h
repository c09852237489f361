// The rows of one log as the detail pages need them. The site writer reads
// them back from the log's spill file just before the log's pages are
// written and drops them afterwards; a 25 MiB log has a few hundred
// thousand rows, so they are held as plain records rather than JSON
// mappings and read with a parser made for large files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"

namespace kessalo {

// One physical line of a log. The texts have passed clean_text, except the
// timestamp, which is kept as written.
struct LogRow {
  int64_t line_number = 0;
  std::string timestamp;
  std::string level;
  std::string source;
  std::string member;
  // The message, or the whole line when the message is empty.
  std::string text;
  std::string category;
  bool is_problem = false;
};

// The rows of the row mappings in `entries`, in list order; an item that is
// not a mapping gives an empty row, missing keys read as empty text or 0.
std::vector<LogRow> rows_from_entries(const Json& entries);

// The rows of `report`: its own non-empty `entries`, else the content of its
// spill file (`_entries_cache`), else none. A missing or damaged spill file
// gives no rows, as entries_for_report does. Does not change `report`.
std::vector<LogRow> log_rows_for_report(const Json& report);

}  // namespace kessalo
