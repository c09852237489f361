/*
 * Turns the paths of log files into file: URIs for the reports, and removes the folder of copied
 * logs when nothing speaks against it. Both jobs resolve paths first; the removal then compares
 * lookup keys, while linking goes on through the generic form with forward slashes that file_uri
 * expects.
 */
#include "site/source_links.h"

#include <iterator>

#include <fmt/format.h>

#include "base/paths.h"
#include "report/report_figures.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr std::string_view kCopiedLogsFolder = "source-logs";

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:logs" passes as well; file_uri asks for the slash after the colon itself.
bool is_drive(std::string_view text) {
  return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

void append_percent_encoded(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const bool plain = is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                       c == '-' || c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      // The cast keeps bytes above 127 from being formatted as negative numbers: "ü" becomes
      // %C3%BC, a space %20.
      fmt::format_to(std::back_inserter(out), "%{:02X}", static_cast<unsigned char>(c));
    }
  }
}

// Whether the path with lookup key `inner` is `outer` or lies below it.
bool lies_within(std::string_view inner, std::string_view outer) {
  if (!inner.starts_with(outer)) return false;
  if (inner.size() == outer.size()) return true;
  // The next character must be a separator, so "/logs2" is not inside "/logs" but "/logs/a" is. An
  // `outer` such as "/" already ends in one.
  const char next = inner[outer.size()];
  return next == '/' || next == '\\' || outer.ends_with('/') || outer.ends_with('\\');
}

// The generic UTF-8 form of a path: "/" between folders on every platform.
std::string generic_text(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
}

}  // namespace

std::optional<std::string> file_uri(std::string_view generic_path) {
  std::string uri;
  if (is_drive(generic_path) && generic_path.substr(2).starts_with('/')) {
    uri = "file:///";
    uri.append(generic_path.substr(0, 2));
    append_percent_encoded(uri, generic_path.substr(2));
  } else if (generic_path.starts_with("//")) {
    uri = "file:";
    append_percent_encoded(uri, generic_path);
  } else if (generic_path.starts_with('/')) {
    uri = "file://";
    append_percent_encoded(uri, generic_path);
  } else {
    return std::nullopt;
  }
  return uri;
}

std::string remove_copied_logs_folder(const std::filesystem::path& out_dir,
                                      const std::filesystem::path& search_folder,
                                      std::span<const Report> reports) {
  const std::filesystem::path folder = out_dir / kCopiedLogsFolder;
  std::error_code error;
  // Does not follow links, so a link to a folder fails the folder test below and is left alone.
  const auto status = std::filesystem::symlink_status(folder, error);
  if (error || !std::filesystem::exists(status)) return {};
  // Older versions made this folder; anything else under its name is not
  // theirs, and logs in it may be the only copy the user has.
  if (!std::filesystem::is_directory(status)) return "it is not a folder this program made";
  const std::string folder_key = path_lookup_key(resolved_path(folder));
  // Checked both ways: the search folder may lie inside this folder or around it.
  if (lies_within(path_lookup_key(search_folder), folder_key) ||
      lies_within(folder_key, path_lookup_key(search_folder))) {
    return "it overlaps the search folder";
  }
  for (const Report& report : reports) {
    const std::string& path = report.path;
    if (!path.empty() && lies_within(path_lookup_key(resolved_path(platform::path_from_text(path))),
                                     folder_key)) {
      return "it holds logs of this run";
    }
  }
  // Deletes the whole tree, so it must stay behind every check above. This overload throws on
  // failure.
  std::filesystem::remove_all(folder);
  return {};
}

void link_log_files(std::vector<Report>& reports) {
  for (Report& report : reports) {
    // Cleared first, so that a report skipped below does not keep an earlier link.
    report.log_file.reset();
    const std::string& path_text = report.path;
    std::error_code error;
    const std::filesystem::path path = platform::path_from_text(path_text);
    // With the error code, a path that cannot be examined is skipped instead of ending the loop
    // with an exception.
    if (path_text.empty() || !std::filesystem::is_regular_file(path, error)) continue;
    const std::filesystem::path resolved = resolved_path(path);
    const auto uri = file_uri(generic_text(resolved));
    report.log_file = LogFileLink{.href = uri ? *uri : path_text,
                                  .name = platform::path_text(resolved.filename()),
                                  .relpath = report_id(report)};
  }
}

}  // namespace kessalo
