#include "base/regex.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

TEST(Regex, FindsNamedGroupsCaselessly) {
  const Regex pattern(R"((?<level>ERROR|WARNING)\|(?<source>\w+)\.cs)", {.caseless = true});
  RegexMatch match;
  ASSERT_TRUE(pattern.search("2024|error|Camera.cs|x", &match));
  EXPECT_EQ(match[pattern.group("level")], "error");
  EXPECT_EQ(match[pattern.group("source")], "Camera");
  EXPECT_FALSE(pattern.search("2024|INFO|Camera.cs|x"));
}

// Every search thread keeps match data of its own, which must be released
// when the thread ends without touching memory the thread no longer owns.
// Threads that search and end while others allocate memory of every size
// catch a release that reads freed memory (under MinGW-w64 the storage of
// thread_local objects was freed before their destructors ran).
TEST(Regex, ThreadsThatSearchedCanEndWhileOthersAllocate) {
  const Regex pattern(R"(Exposure (?<seconds>\d+(\.\d+)?)s)");
  for (int round = 0; round < 200; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&pattern, t] {
        RegexMatch match;
        EXPECT_TRUE(pattern.search("Exposure " + std::to_string(t) + ".5s saved", &match));
        std::vector<std::unique_ptr<char[]>> blocks;
        for (size_t size = 8; size < 4096; size += 8) blocks.emplace_back(new char[size]());
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
}

}  // namespace
}  // namespace kessalo
