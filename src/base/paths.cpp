/*
 * Resolves paths through the error_code overloads of std::filesystem, so that a failure becomes an
 * empty result or a fallback, and derives the lower-cased key from a resolved path.
 */
#include "base/paths.h"

#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

std::optional<std::filesystem::path> try_resolved_path(const std::filesystem::path& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  auto resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return resolved;
}

std::filesystem::path resolved_path(const std::filesystem::path& path) {
  // The second attempt below only makes the path absolute, which can succeed where resolving links
  // failed.
  if (auto resolved = try_resolved_path(path)) return std::move(*resolved);
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

std::string path_lookup_key(const std::filesystem::path& resolved) {
  return to_lower(platform::path_text(resolved));
}

}  // namespace kessalo
