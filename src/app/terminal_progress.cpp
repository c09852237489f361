#include "app/terminal_progress.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "platform/platform.h"

namespace kessalo {

namespace {

// The stages as the progress lines name things: in English.
constexpr std::array<std::string_view, RUN_STAGE_COUNT> kStageNames = {
    "scan", "database", "analysis file", "pages"};

constexpr size_t kBarCells = 30;

// A terminal is redrawn at most this often within a stage; a new stage and
// its last item are always drawn.
constexpr std::chrono::milliseconds kRedrawInterval{100};

}  // namespace

std::string progress_bar_text(const StageProgress& progress, size_t width) {
  const double fraction = run_fraction(progress);
  const auto filled = static_cast<size_t>(std::floor(fraction * static_cast<double>(width)));
  return fmt::format("[{}{}] {:3}%  {} {}/{}", std::string(filled, '#'),
                     std::string(width - filled, '.'),
                     static_cast<int>(std::floor(fraction * 100)),
                     kStageNames[static_cast<size_t>(progress.stage)], progress.done,
                     progress.total);
}

TerminalProgress::TerminalProgress(std::FILE* lines, std::FILE* bar) : lines_(lines), bar_(bar) {}

void TerminalProgress::print_line(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  wipe();
  platform::write_text(lines_, fmt::format("{}\n", line));
  std::fflush(lines_);
  if (shown_) draw();
}

void TerminalProgress::show(const StageProgress& progress) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const bool new_stage = !shown_ || shown_->stage != progress.stage;
  shown_ = progress;
  const bool due = std::chrono::steady_clock::now() - last_drawn_ >= kRedrawInterval;
  if (new_stage || due || progress.done == progress.total) {
    wipe();
    draw();
  }
}

void TerminalProgress::finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  wipe();
  shown_.reset();
}

// Blanks written over the bar: a console without escape sequences (older
// Windows consoles) understands them as well as any terminal.
void TerminalProgress::wipe() {
  if (drawn_width_ == 0) return;
  platform::write_text(bar_, fmt::format("\r{}\r", std::string(drawn_width_, ' ')));
  drawn_width_ = 0;
}

void TerminalProgress::draw() {
  const std::string text = progress_bar_text(*shown_, kBarCells);
  platform::write_text(bar_, fmt::format("\r{}", text));
  std::fflush(bar_);
  drawn_width_ = text.size();
  last_drawn_ = std::chrono::steady_clock::now();
}

}  // namespace kessalo
