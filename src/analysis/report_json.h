// The JSON forms of a scan's records: the report dictionary that the later
// stages read and the analysis file stores, and the mappings of its parts.
#pragma once

#include "analysis/log_report.h"
#include "base/json.h"

namespace kessalo {

// The report dictionary of `report`, keys in their documented order.
Json report_to_dict(const LogReport& report);

// The dictionary forms of the member records.
Json counter_json(const Counter& counter);
Json example_to_json(const IssueExample& example);
Json entry_to_json(const LogEntry& entry);
Json exposure_to_json(const ExposureRecord& exposure);

}  // namespace kessalo
