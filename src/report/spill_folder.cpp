/*
 * Names the files into which rows and exposures are spilled, makes the folder that holds them, and
 * clears it again. Row files are named by a digest of the log's path, exposure files by a kind and
 * an index. remove_spill_folder deletes a file only if the folder's own list names it and
 * is_spill_file_name accepts its name; whatever else lies there is kept. A change to how files are
 * named therefore has to be matched in is_spill_file_name, or the new files stay behind.
 * prepare_spill_folder belongs before the first file is written, remove_spill_folder after the
 * last one is read.
 */
#include "report/spill_folder.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/paths.h"
#include "base/record_file.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// Exactly `count` characters, lowercase only: for a count of 2, "a9" passes while "A9" and "a9f"
// fail.
bool is_hex_digits(std::string_view text, size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<number>" or "<number>-<number>...", as exposure files are numbered.
bool is_numbering(std::string_view text) {
  // For "12-3" the loop checks "12" and leaves "3" for the last test. "12-" leaves an empty rest
  // and "-3" has an empty first part, and is_decimal refuses both.
  for (size_t dash = text.find('-'); dash != std::string_view::npos; dash = text.find('-')) {
    if (!is_decimal(text.substr(0, dash))) return false;
    text.remove_prefix(dash + 1);
  }
  return is_decimal(text);
}

// 40 hex digits, maybe followed by "-" and a position.
bool is_row_file_stem(std::string_view stem) {
  // On a short stem substr gives what there is and the length test fails, so stem[40] is read only
  // when a 41st character exists.
  return is_hex_digits(stem.substr(0, 40), 40) &&
         (stem.size() == 40 || (stem[40] == '-' && is_decimal(stem.substr(41))));
}

}  // namespace

bool is_spill_file_name(std::string_view name) {
  if (name.ends_with(".bin")) {
    name.remove_suffix(4);
    for (std::string_view kind : {LOG_EXPOSURE_FILES, STORED_EXPOSURE_FILES,
                                   COMPACTED_EXPOSURE_FILES, EXPOSURE_RUN_FILES}) {
      // The dash must follow the kind directly, so a kind that begins with another kind's name is
      // not taken for it. The size test comes first because it keeps name[kind.size()] in range.
      if (name.size() > kind.size() && name.starts_with(kind) && name[kind.size()] == '-') {
        return is_numbering(name.substr(kind.size() + 1));
      }
    }
    return false;
  }
  return name.ends_with(".rows") && is_row_file_stem(name.substr(0, name.size() - 5));
}

void prepare_spill_folder(const std::filesystem::path& out_dir) {
  const std::filesystem::path folder = out_dir / SPILL_FOLDER;
  std::error_code error;
  // Does not follow links, so a link to a folder is refused like a plain file and spill files
  // cannot end up where it points. A missing folder sets `error` and goes on to be created.
  const auto status = std::filesystem::symlink_status(folder, error);
  if (!error && !std::filesystem::is_directory(status)) {
    throw std::filesystem::filesystem_error(
        "use as spill folder (not a folder this program made; move it away)", folder,
        std::make_error_code(std::errc::file_exists));
  }
  std::filesystem::create_directories(folder);
}

bool remove_spill_folder(const std::filesystem::path& out_dir) {
  const std::filesystem::path folder = out_dir / SPILL_FOLDER;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(folder, error);
  if (error || !std::filesystem::exists(status)) return true;
  if (!std::filesystem::is_directory(status)) return false;
  // The binary search below needs these names in sorted order.
  const std::vector<std::filesystem::path> listed = listed_record_files(folder);
  bool foreign = false;
  bool all_removed = true;
  // The error_code forms keep a failed listing from throwing; it ends the loop, and `error` then
  // keeps the list in place.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path name = it->path().filename();
    // The list is neither foreign nor deleted yet: it goes last, once the files it names are gone.
    if (name == RECORD_FILE_LIST) continue;
    std::error_code failed;
    if (std::binary_search(listed.begin(), listed.end(), name) && is_spill_file_name(platform::path_text(name)) &&
        !it->is_directory(failed)) {
      std::filesystem::remove(it->path(), failed);
      // One failed delete keeps this false, but the loop still tries the remaining files.
      all_removed = all_removed && !failed;
    } else {
      foreign = true;
    }
  }
  // The list stays while a file it names is left, for the next run to remove.
  std::error_code ignored;  // a folder that is not empty stays
  if (!error && all_removed) std::filesystem::remove(folder / RECORD_FILE_LIST, ignored);
  std::filesystem::remove(folder, ignored);
  // Tells only whether something foreign was found; a file of ours that could not be deleted does
  // not make it false.
  return !foreign;
}

std::filesystem::path row_spill_file(const std::filesystem::path& out_dir,
                                     const std::filesystem::path& log) {
  // Resolving and case folding give different spellings of one path the same key. Two logs whose
  // paths differ only in case share it too, which row_spill_files sorts out.
  const std::string key = case_fold(platform::path_text(resolved_path(log)));
  return out_dir / SPILL_FOLDER / (platform::digest_hex(platform::DigestKind::sha1, key) + ".rows");
}

// Entry i of the result belongs to logs[i]. When the third log (i = 2) has the digest of an
// earlier one, its file becomes "<digest>-2.rows"; as i does not repeat, two renamed files cannot
// collide either.
std::vector<std::filesystem::path> row_spill_files(const std::filesystem::path& out_dir,
                                                   std::span<const std::filesystem::path> logs) {
  std::vector<std::filesystem::path> files;
  files.reserve(logs.size());
  std::set<std::filesystem::path> taken;
  for (size_t i = 0; i < logs.size(); ++i) {
    std::filesystem::path file = row_spill_file(out_dir, logs[i]);
    // Digests hold no "-", so a renamed file cannot take a later log's name.
    if (!taken.insert(file).second) {
      file.replace_filename(fmt::format("{}-{}.rows", file.stem().string(), i));
    }
    files.push_back(std::move(file));
  }
  return files;
}

// Index 7 gives "<kind>-7.bin". is_spill_file_name accepts it only for the four kinds it lists, so
// a new kind has to be added there.
std::filesystem::path exposure_spill_file(const std::filesystem::path& spill_dir,
                                          std::string_view kind, size_t index) {
  return spill_dir / fmt::format("{}-{}.bin", kind, index);
}

std::filesystem::path log_exposure_file(const std::filesystem::path& out_dir, size_t index) {
  return exposure_spill_file(out_dir / SPILL_FOLDER, LOG_EXPOSURE_FILES, index);
}

}  // namespace kessalo
