// Pages written in pieces must be the same text as pages built whole.
#include "site/page_output.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/platform.h"
#include "site/page_frame.h"
#include "test_support.h"

namespace kessalo {
namespace {

// The text of a file written with the platform's line break, read back
// with line feeds.
std::string read_page(const std::filesystem::path& path) {
  std::string text = testing::read_file(path);
  const std::string_view line_break = platform::line_break();
  std::string lf;
  for (size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, line_break.size(), line_break) == 0) {
      lf += '\n';
      pos += line_break.size();
    } else {
      lf += text[pos++];
    }
  }
  return lf;
}

TEST(WritePageFile, WritesAPageLargerThanOnePieceAsTheWholeText) {
  testing::ScopedTempDir dir;
  const PageBodyWriter write = [](PageOutput& out) {
    for (int row = 0; row < 120000; ++row) {
      out.text += "<tr><td>Gr\u00fc\u00dfe</td><td>";
      out.text += std::to_string(row);
      out.text += "</td></tr>\n";
      flush_when_full(out);
    }
  };
  write_page_file(dir / "page.html", write);
  const std::string whole = page_text(write);
  EXPECT_GT(whole.size(), size_t{4} << 20);
  EXPECT_TRUE(read_page(dir / "page.html") == whole);
}

TEST(WritePageFile, RepairsTheWholePageLikeEveryOtherPage) {
  testing::ScopedTempDir dir;
  // Doubly encoded "Größe" that only the page as a whole gets repaired.
  const PageBodyWriter write = [](PageOutput& out) { out.text += "Gr\u00c3\u00b6\u00c3\u0178e\n"; };
  write_page_file(dir / "page.html", write);
  EXPECT_EQ(read_page(dir / "page.html"), "Gr\u00f6\u00dfe\n");
  EXPECT_EQ(page_text(write), "Gr\u00f6\u00dfe\n");
}

TEST(AppendFramedPage, PutsTheBodyWhereThePageFrameWouldPutIt) {
  const PageFrame frame{.lang = "de", .active = "logs.html", .title = "T\u00fcbingen <1>"};
  const std::string framed = page_text([&](PageOutput& out) {
    append_framed_page(out, frame, [](PageOutput& body) { body.text += "<p>body</p>"; });
  });
  EXPECT_EQ(framed, clean_text(page_shell(frame, "<p>body</p>")));
}

}  // namespace
}  // namespace kessalo
