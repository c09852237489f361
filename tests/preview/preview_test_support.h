// What the preview tests share: the outcome row a request records, read
// back from the image metadata database, and a fixture that gives every
// test its own per-user folder.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "analysis/fits_cache.h"
#include "test_support.h"

namespace kessalo::testing {

struct PreviewRow {
  std::string status;
  std::string path;
  bool operator==(const PreviewRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PreviewRow& row) {
  return out << "{" << row.status << ", " << row.path << "}";
}

inline std::optional<PreviewRow> preview_row(const std::filesystem::path& image) {
  SQLite::Database db(fits_cache_path().string(), SQLite::OPEN_READONLY, 5000);
  SQLite::Statement query(
      db, "SELECT preview_status, preview_path FROM image_metadata_cache WHERE path = ?");
  query.bind(1, image.string());
  if (!query.executeStep()) return std::nullopt;
  return PreviewRow{query.getColumn(0).getString(), query.getColumn(1).getString()};
}

// Every test gets its own per-user folder: tests of other executables run
// at the same time and write to the shared one.
class PreviewTest : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  ScopedEnv local{"LOCALAPPDATA", (dir / "Local").string()};
};

}  // namespace kessalo::testing
