#include "app/terminal_progress.h"

#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kessalo {
namespace {

TEST(ProgressBarText, FillsTheBarByTheWholeRunAndNamesTheStage) {
  struct Case {
    StageProgress progress;
    std::string_view text;
  };
  const Case cases[] = {
      {{RunStage::scan, 0, 40}, "[..........]   0%  scan 0/40"},
      {{RunStage::scan, 20, 40}, "[#.........]  12%  scan 20/40"},
      {{RunStage::database, 3, 6}, "[###.......]  37%  database 3/6"},
      {{RunStage::analysis_file, 1, 1}, "[#######...]  75%  analysis file 1/1"},
      {{RunStage::pages, 7, 7}, "[##########] 100%  pages 7/7"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_bar_text(c.progress, 10), c.text) << c.text;
}

std::string contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// The bar is wiped (blanks over it) before a line goes out and drawn again
// after it; the lines themselves arrive as they are.
TEST(TerminalProgress, WipesTheBarAroundEveryLineAndAtTheEnd) {
  std::FILE* lines = std::tmpfile();
  std::FILE* bar = std::tmpfile();
  ASSERT_TRUE(lines && bar);
  TerminalProgress progress(lines, bar);
  progress.print_line("Search folder: C:\\N.I.N.A");
  progress.show({RunStage::scan, 0, 2});
  progress.print_line("[1/2] scan a.log (1.0 KB)");
  progress.show({RunStage::scan, 1, 2});
  progress.finish();

  EXPECT_EQ(contents(lines), "Search folder: C:\\N.I.N.A\n[1/2] scan a.log (1.0 KB)\n");
  const std::string first = progress_bar_text({RunStage::scan, 0, 2}, 30);
  const std::string blank = fmt::format("\r{:{}}\r", "", first.size());
  // Drawn, wiped for the line and drawn again after it. The next count
  // comes within the redraw interval and is not drawn; finish() wipes.
  EXPECT_EQ(contents(bar), fmt::format("\r{0}{1}\r{0}{1}", first, blank));
  std::fclose(lines);
  std::fclose(bar);
}

}  // namespace
}  // namespace kessalo
