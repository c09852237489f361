/*
 * Reads loosely typed JSON values by switching on the stored type and falling back to an empty or
 * zero result where the type does not fit. The readers that take a key go through find_key, which
 * answers nullptr both for a missing key and for a value that is no mapping, so nested lookups can
 * be chained without checks. list_of and mapping_of return references, either into the given
 * object or to shared empty values.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kessalo {

namespace {

// Built on the first call and kept until the program ends, so the reference list_of returns for a
// missing list does not dangle.
const Json& empty_list() {
  static const Json value = Json::array();
  return value;
}

const Json& empty_mapping() {
  static const Json value = Json::object();
  return value;
}

}  // namespace

const Json* find_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.dump();
    case Json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    default:
      return {};
  }
}

std::string text_of(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  return value ? text_of(*value) : std::string();
}

int64_t int_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get<int64_t>();
    case Json::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      // Values above the signed range are held at its maximum; a plain cast would make them
      // negative.
      return u > uint64_t(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : int64_t(u);
    }
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (!std::isfinite(d)) return 0;
      // Converting a double outside the int64_t range is undefined, so the limits cut in slightly
      // early: 9.2e18 lies just below 2^63, about 9.223e18.
      if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
      if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
      return int64_t(d);
    }
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::string: {
      const std::string& s = value.get_ref<const std::string&>();
      size_t begin = s.find_first_not_of(" \t\r\n");
      size_t end = s.find_last_not_of(" \t\r\n");
      if (begin == std::string::npos) return 0;
      int64_t parsed = 0;
      const char* first = s.data() + begin;
      const char* last = s.data() + end + 1;
      // from_chars accepts a minus sign but no plus sign.
      if (*first == '+') ++first;
      auto [ptr, ec] = std::from_chars(first, last, parsed);
      // The whole trimmed text must be used up: " 42 " gives 42, while "42.5" stops at the point
      // and gives 0. Digits too large for int64_t also give 0, unlike numbers, which are held at
      // the limit.
      return (ec == std::errc() && ptr == last) ? parsed : 0;
    }
    default:
      return 0;
  }
}

int64_t int_of(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  return value ? int_of(*value) : 0;
}

bool flag_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      // An unsigned value beyond the signed range wraps to a negative one, which is still not 0.
      return value.get<int64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      // Json::empty() is false for every text, the empty one included.
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return false;
  }
}

bool flag_of(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  return value && flag_of(*value);
}

const Json& list_of(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  return value && value->is_array() ? *value : empty_list();
}

const Json& mapping_of(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  return value && value->is_object() ? *value : empty_mapping();
}

}  // namespace kessalo
