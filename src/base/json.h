// The program's JSON value and the tolerant readers every stage uses on report
// dictionaries. Reports written by older versions may lack keys or hold other
// types; readers treat a missing or empty value as empty text, 0, false or an
// empty list or mapping, and never throw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_object.h"

namespace kessalo {

// Keys keep the order in which they were added, which the analysis file and
// the report dictionary rely on; a key is found without walking the others
// (json_object.h).
using Json = nlohmann::basic_json<IndexedOrderedMap>;

// The value under `key` when `object` is a mapping holding it, else nullptr.
const Json* find_key(const Json& object, std::string_view key);

// `value` as text: strings as they are, whole numbers as decimal digits,
// other numbers in their shortest JSON form, flags as "True"/"False",
// null, lists and mappings as empty text.
std::string text_of(const Json& value);
std::string text_of(const Json& object, std::string_view key);

// `value` as a whole number: integers as they are, fractions cut towards
// zero, flags as 0/1, texts of decimal digits parsed; anything else 0.
int64_t int_of(const Json& value);
int64_t int_of(const Json& object, std::string_view key);

// Truthiness: false, 0, empty text, empty list or mapping and null are false.
bool flag_of(const Json& value);
bool flag_of(const Json& object, std::string_view key);

// The list or mapping under `key`, or a shared empty one of that kind.
const Json& list_of(const Json& object, std::string_view key);
const Json& mapping_of(const Json& object, std::string_view key);

}  // namespace kessalo
