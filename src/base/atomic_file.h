// Replacing a file as a whole without ever leaving a half-written one: the
// new content goes into a temporary file beside the target, which is renamed
// over the target only once it has been written completely. A crash or a full
// disk therefore leaves either the old file or the new one. The temporary
// file gets a fresh random name and is created only where nothing exists yet,
// so a file or link planted beside the target is never written through.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kessalo {

// Calls `write` with a binary stream on a new temporary file in the folder of
// `target` (which must exist), named `target`'s name, a dot, 16 random hex
// digits and ".tmp", then renames that file to `target`. When
// opening, writing or renaming fails, the temporary file is removed, `target`
// keeps its old content and std::filesystem::filesystem_error names the
// failed operation and `target`; a failure thrown by `write` itself is passed
// on the same way. When `target` is a regular file (not a link) that
// already holds exactly what `write` writes, it is left as it is, its time
// included, no temporary file is made and the result is false; otherwise
// the result is true.
bool replace_file(const std::filesystem::path& target,
                  const std::function<void(std::ostream& out)>& write);

// True for a file name that replace_file gives its temporary files; a crash
// can leave such a file behind.
bool is_temporary_file_name(std::string_view name);

// Removes from `folder` the temporary files of replace_file whose target
// name (what stands before ".<16 hex digits>.tmp") `is_own_target`
// accepts: a run that died while writing leaves them behind. Files of other
// names, links and folders stay, whoever put them there; failures are
// ignored. REQUIRES: nothing else writes into `folder` meanwhile.
void remove_left_over_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view target)>& is_own_target);

// Writes `text` to `out` as it is and empties it, for writers that build a
// long file as text and hand it on in pieces.
void flush_text(std::ostream& out, std::string& text);

// Writes `text` to `out` with every line feed as the platform's line break.
void write_text_lines(std::ostream& out, std::string_view text);

// replace_file with `text` written by write_text_lines.
void replace_text_file(const std::filesystem::path& target, std::string_view text);

}  // namespace kessalo
