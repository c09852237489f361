// Text helpers shared by every subsystem: repair of doubly encoded UTF-8,
// HTML escaping, Unicode case mapping (by utf8proc) and cutting and reading
// UTF-8 text by characters.
// All texts are UTF-8 std::strings; none of these functions throws on odd
// input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kessalo {

// Repairs text whose UTF-8 bytes were once read as Windows-1252 or
// ISO-8859-1 (an "ä" shown as "Ã¤"). Only texts holding "Ã", "Â" or "â" are
// tried; a repair is accepted only when it is valid UTF-8 and does not hold
// more "Ã" and "Â" than the input. Anything else comes back unchanged.
// Values of a report dictionary are turned into text with text_of first.
std::string clean_text(std::string_view text);

// Whether `text` holds "Ã", "Â" or "â", the only texts clean_text may
// change; for callers that repair in place and skip the copy otherwise.
bool needs_text_repair(std::string_view text);

// clean_text, then "&", "<", ">" and '"' replaced by entities (the apostrophe
// is left alone: attributes are always written between double quotes).
std::string html_escape(std::string_view text);
// The position of the first byte at or after `pos` that is one of `bytes`,
// else text.size(). Up to four bytes are looked for sixteen at a time.
size_t find_first_byte_of(std::string_view text, size_t pos, std::string_view bytes);
// The position of the first byte at or after `pos` that is a control
// character (below 0x20) or part of a non-ASCII character, else text.size();
// sixteen bytes at a time.
size_t find_control_or_non_ascii(std::string_view text, size_t pos);

// Appends the escaped form of already repaired text to `out`.
void append_html_escaped(std::string& out, std::string_view text);
// html_escape(text) appended to `out` without strings of its own, for the
// rows of large tables: only a text holding a mark of doubly encoded text
// is copied for its repair.
void append_html_escape(std::string& out, std::string_view text);

// Unicode full case folding ("Straße" folds to "strasse").
std::string case_fold(std::string_view text);
// Unicode full lower-casing without regard to language (not folding: "ß"
// stays "ß"; "İ" becomes "i" and a combining dot; a capital sigma at the end
// of a word becomes the final sigma "ς").
std::string to_lower(std::string_view text);
// Lower-cases ASCII letters only; for keys that are known to be ASCII.
std::string ascii_lower(std::string_view text);

// Number of code points in valid UTF-8 text.
size_t utf8_length(std::string_view text);
// The first `max_chars` code points of valid UTF-8 text.
std::string_view utf8_prefix(std::string_view text, size_t max_chars);

// `text` with every control character (C0 with line breaks and tabs, DEL
// and C1) replaced by U+FFFD and ill-formed UTF-8 repaired, for a name
// written on a line of its own: a folder whose name holds a line break
// must not split the line.
std::string printable_text(std::string_view text);

// `text` as one short line for a message: ill-formed UTF-8 replaced, line
// breaks and tabs turned into spaces, other control characters (C0, DEL and
// C1, terminal escapes among them) into U+FFFD, and cut after `max_chars`
// code points with "…".
std::string single_line(std::string_view text, size_t max_chars);

// Replaces every ill-formed sequence of `bytes` by U+FFFD (one replacement
// per maximal ill-formed subpart, as decoders conventionally do) and
// appends the result to `out`. Returns false when nothing had to be
// replaced.
bool append_valid_utf8(std::string& out, std::string_view bytes);
// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// One character of UTF-8 text: its code point, or -1 for an ill-formed
// sequence, and the number of bytes it takes.
struct Utf8Char {
  int32_t code_point;
  size_t length;
};
// The character that starts at `pos`; an ill-formed sequence gives -1 with
// the length of its maximal ill-formed subpart. REQUIRES: pos < text.size().
Utf8Char utf8_char_at(std::string_view text, size_t pos);
// The character that ends at `end`; when the bytes before `end` do not end
// a well-formed character, -1 with length 1. REQUIRES: 0 < end <= text.size().
Utf8Char utf8_char_before(std::string_view text, size_t end);

}  // namespace kessalo
