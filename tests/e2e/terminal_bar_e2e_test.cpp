// The command line's progress bar, which a person at a terminal sees on
// standard error: drawn only when standard error is a terminal (a pseudo
// terminal here), wiped at the end, and never changing the progress lines
// on standard output that scripts read.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

using ::testing::HasSubstr;
using testing::KessaloProcess;
using testing::write_file;

// Everything the terminal received so far, without waiting for more.
std::string drain(int terminal) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

TEST(TerminalBar, OnlyATerminalGetsTheBarAndTheLinesStayAsTheyAre) {
  testing::ScopedTempDir dir;
  const auto root = dir / "search";
  for (const char* day : {"15", "16", "17"}) {
    write_file(root / "NINA" / "Logs" /
                   (std::string("202401") + day + "-210344-3.0.0.1234.5678-202401.log"),
               std::string("2024-01-") + day +
                   "T21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n");
  }
  const std::vector<std::string> args = {"--cli", "--root", root.string(), "--out",
                                         (dir / "out").string()};
  const testing::RunResult piped = testing::run_kessalo(args);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");

  int terminal = -1, child_side = -1;
  ASSERT_EQ(openpty(&terminal, &child_side, nullptr, nullptr, nullptr), 0);
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  fcntl(child_side, F_SETFD, FD_CLOEXEC);
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  testing::ChildOptions options;
  options.stderr_fd = child_side;
  KessaloProcess run(args, {}, options);
  const testing::RunResult watched = run.wait();
  close(child_side);
  const std::string bar = drain(terminal);
  close(terminal);

  ASSERT_EQ(watched.status, 0);
  EXPECT_EQ(watched.out, piped.out);
  EXPECT_THAT(bar, HasSubstr("scan 0/3"));
  EXPECT_THAT(bar, HasSubstr("100%  pages 4/4"));  // three logs and the summary pages
  // The last thing on the terminal is the wipe: blanks, then the cursor
  // back at the start of the empty row.
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back(), '\r');
  EXPECT_EQ(bar.find_first_not_of(" \r", bar.rfind("pages 4/4") + 9), std::string::npos);
}

}  // namespace
}  // namespace kessalo
