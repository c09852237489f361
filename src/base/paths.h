// Paths made absolute with links resolved, and the keys by which the program
// compares them. Cache keys, spill file names and the order of logs all
// depend on these; every stage resolves paths here so that they agree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kessalo {

// `path` made absolute with the links of its existing part resolved; nothing
// when that fails. The path need not exist.
std::optional<std::filesystem::path> try_resolved_path(const std::filesystem::path& path);

// As try_resolved_path, but falls back to the absolute path, and then to
// `path` as given, when resolving fails. Never throws.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// The text by which logs are looked up and ordered: the path's text,
// lower-cased. REQUIRES: `resolved` came from resolved_path or
// try_resolved_path.
std::string path_lookup_key(const std::filesystem::path& resolved);

}  // namespace kessalo
