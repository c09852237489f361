// The folder and helpers shared by the discovery tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run/discovery.h"
#include "test_support.h"

namespace kessalo {

// The name alone gets a file accepted: the tests find it in Archive/2024, where notes.log is
// passed over.
constexpr std::string_view kMain = "20240115-210344-3.0.0.1234.5678-202401.log";

// Works on the path text without touching the disk, so the logs and root must be spelled alike.
// Order is kept, which lets tests check sorting, and separators become forward slashes.
inline std::vector<std::string> relative(const std::vector<std::filesystem::path>& logs,
                                  const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& log : logs) out.push_back(log.lexically_relative(root).generic_string());
  return out;
}

class DiscoverLogs : public ::testing::Test {
 protected:
  void add(std::string_view relative_path) { testing::write_file(dir / relative_path, "x\n"); }
  std::vector<std::string> found(bool subfolders = true) {
    return relative(find_logs(dir.path(), subfolders).logs, dir.path());
  }
  testing::ScopedTempDir dir;
};

}  // namespace kessalo
