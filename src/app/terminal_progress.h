// A progress bar on standard error for a report run started from a
// terminal, beside the progress lines on standard output, which keep their
// words (scripts read them). The bar is wiped before each line is printed
// and drawn again after it, so the two never share a row of the terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/stage_progress.h"

namespace kessalo {

// The bar's text for `progress`, `width` cells wide:
// "[#######.............]  35%  scan 14/40".
std::string progress_bar_text(const StageProgress& progress, size_t width);

class TerminalProgress {
 public:
  // Lines go to `lines` (standard output), the bar to `bar` (standard
  // error). REQUIRES: `bar` is a terminal.
  TerminalProgress(std::FILE* lines, std::FILE* bar);

  // Both may be called from any thread.
  void print_line(std::string_view line);
  void show(const StageProgress& progress);

  // Wipes the bar, leaving the terminal as if it had never been there.
  void finish();

 private:
  void wipe();
  void draw();

  std::FILE* lines_;
  std::FILE* bar_;
  std::mutex mutex_;
  std::optional<StageProgress> shown_;
  size_t drawn_width_ = 0;  // cells of the bar on the terminal now; 0: none
  std::chrono::steady_clock::time_point last_drawn_;
};

}  // namespace kessalo
