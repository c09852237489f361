/*
 * Checks two platform services against fixed answers: digests of byte strings as lowercase hex,
 * and the conversion of UTF-8 text to a path and back, which must return the same bytes.
 */
#include "platform/platform.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kessalo::platform {
namespace {

// Spill and preview files are named by these digests, so every platform must
// give the same text for the same bytes.
TEST(Digest, KnownValuesOfBothKinds) {
  struct Case {
    DigestKind kind;
    std::string input;
    std::string_view hex;
  };
  // The million-letter inputs run over many hash blocks, and the last input passes its length of 3
  // because a plain literal would end at the NUL after one byte.
  const Case cases[] = {
      {DigestKind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DigestKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestKind::sha1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {DigestKind::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {DigestKind::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestKind::sha256, std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {DigestKind::sha256, std::string("a\0b", 3),
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digest_hex(c.kind, c.input), c.hex)
        << (c.kind == DigestKind::sha1 ? "SHA-1" : "SHA-256") << " of " << c.input.size()
        << " bytes";
  }
}

TEST(PathText, RoundTripsUtf8Names) {
  // The names hold characters of one to four UTF-8 bytes; the clef also needs a surrogate pair
  // wherever paths are UTF-16.
  for (std::string_view name : {"plain", "Jürgen", "Ötzi 観測", "𝄞 clef"}) {
    EXPECT_EQ(path_text(path_from_text(name)), name);
  }
}

}  // namespace
}  // namespace kessalo::platform
