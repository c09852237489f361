// The mapping behind Json: the key order of nlohmann's ordered_map, found
// through a hash index once a mapping is large.
#include <iterator>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json.h"

namespace kessalo {
namespace {

// Random insertions, replacements, erasures and look-ups, small and large
// mappings alike, give the same keys in the same order as ordered_map.
TEST(JsonObject, BehavesAsOrderedMapAtEverySize) {
  for (unsigned keys : {8u, 40u, 400u}) {
    std::mt19937 random(keys);
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    Json actual = Json::object();
    for (int step = 0; step < 4000; ++step) {
      const std::string key = fmt::format("k{}", random() % keys);
      switch (random() % 5) {
        case 0:
        case 1:
          expected[key] = step;
          actual[key] = step;
          break;
        case 2:
          EXPECT_EQ(expected.erase(key), actual.erase(key)) << keys << " " << step;
          break;
        case 3:
          if (auto it = expected.find(key); it != expected.end()) {
            expected.erase(it);
            actual.erase(actual.find(key));
          }
          break;
        default:
          EXPECT_EQ(expected.contains(key), actual.contains(key)) << keys << " " << step;
          EXPECT_EQ(expected.value(key, -1), actual.value(key, -1)) << keys << " " << step;
      }
      ASSERT_EQ(expected.dump(), actual.dump()) << keys << " keys, step " << step;
    }
    const Json copy = actual;
    for (auto it = actual.begin(); it != actual.end(); ++it) {
      ASSERT_EQ(copy.at(it.key()), *it) << keys;
    }
  }
}

// Reading a mapping of 200,000 keys walked all earlier keys for each new
// one; it took minutes.
TEST(JsonObject, ParsesAndFindsAmongManyKeys) {
  constexpr int kKeys = 200000;
  std::string text = "{";
  for (int i = 0; i < kKeys; ++i) {
    fmt::format_to(std::back_inserter(text), "{}\"k{}\":{}", i ? "," : "", i, i);
  }
  text += ",\"k7\":-7}";
  const Json parsed = Json::parse(text);
  ASSERT_EQ(parsed.size(), size_t{kKeys});
  EXPECT_EQ(parsed.begin().key(), "k0");
  EXPECT_EQ(parsed["k7"], -7);  // a repeated key keeps its place and takes the last value
  for (int i = 0; i < kKeys; i += 997) {
    EXPECT_EQ(int_of(parsed, fmt::format("k{}", i)), i == 7 ? -7 : i);
  }
  Json rebuilt = Json::object();
  for (auto it = parsed.begin(); it != parsed.end(); ++it) rebuilt[it.key()] = *it;
  EXPECT_EQ(rebuilt, parsed);
}

}  // namespace
}  // namespace kessalo
