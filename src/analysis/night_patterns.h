// The messages by which N.I.N.A. tells what happened in a night: the
// sequence and its targets, how it ended, autofocus, meridian flips, plate
// solving, safety and the image quality of each saved image. Each row is
// one message form as N.I.N.A. 2.x and 3.x write it (several rows may give
// one kind where versions differ); `prefix` is the literal the message
// starts with, tested before the pattern, which is searched only then.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kessalo {

enum class NightEventKind : uint8_t {
  sequence_start,
  sequence_end,
  target_start,
  instruction_aborted,        // the error behaviour ended the sequence
  instruction_skipped_set,    // ... skipped the rest of the instruction set
  instruction_skipped_to_end, // ... jumped to the end instructions
  instruction_continued,      // ... went on
  sequence_cancelled,
  unsafe_interrupt,
  autofocus_start,
  autofocus_done,
  autofocus_failed,
  autofocus_restored,         // a bad result; the old position was restored
  autofocus_worse,            // the new focus point was worse than the old one
  focuser_move,
  flip_start,
  flip_stop_tracking,
  flip_resume_tracking,
  flip_recenter,
  flip_center_failed,
  flip_failed,
  flip_end,
  platesolve_ok,
  platesolve_failed,
  centering,
  safety_unsafe,
  safety_safe,
  dome_closed_unsafe,
  image_quality,
};
inline constexpr size_t NIGHT_EVENT_KINDS = 29;

struct NightPattern {
  NightEventKind kind;
  std::string_view prefix;
  // Searched anchored at the message's start. Named groups: `detail` and
  // `value` where the message carries them.
  std::string_view pattern;
};

// N.I.N.A. writes the meridian flip's dash as "-" or as an en dash.
inline constexpr std::array<NightPattern, 30> NIGHT_PATTERNS = {{
    {NightEventKind::sequence_start, "Advanced Sequence starting", R"(Advanced Sequence starting)"},
    {NightEventKind::sequence_end, "Advanced Sequence finished", R"(Advanced Sequence finished)"},
    {NightEventKind::target_start, "Starting Category: ",
     R"(Starting Category: [^,]*, Item: DeepSkyObjectContainer, Target: (?<detail>.*?)(?: RA: .*)?$)"},
    {NightEventKind::autofocus_start, "Starting Category: ",
     R"(Starting Category: Focuser, Item: RunAutofocus)"},
    {NightEventKind::instruction_aborted, "Instruction ",
     R"(Instruction (?:(?<detail>.*) )?failed after (?<value>\d+) attempts?\. Error behavior is set to \w+\. Aborting Sequence!)"},
    {NightEventKind::instruction_skipped_set, "Instruction ",
     R"(Instruction (?:(?<detail>.*) )?failed after (?<value>\d+) attempts?\. Error behavior is set to \w+\. Skipping current instruction set\.)"},
    {NightEventKind::instruction_skipped_to_end, "Instruction ",
     R"(Instruction (?:(?<detail>.*) )?failed after (?<value>\d+) attempts?\. Error behavior is set to \w+\. Skipping to end of sequence instructions\.)"},
    {NightEventKind::instruction_continued, "Instruction ",
     R"(Instruction (?:(?<detail>.*) )?failed after (?<value>\d+) attempts?\. Error behavior is set to \w+\. Continuing\.)"},
    {NightEventKind::sequence_cancelled, "Sequence run was cancelled", R"(Sequence run was cancelled)"},
    {NightEventKind::unsafe_interrupt, "Unsafe conditions detected",
     R"(Unsafe conditions detected - Interrupting current Instruction Set)"},
    {NightEventKind::autofocus_start, "Starting AutoFocus with initial position ",
     R"(Starting AutoFocus with initial position (?<value>-?\d+))"},
    {NightEventKind::autofocus_done, "AutoFocus completed", R"(AutoFocus completed)"},
    {NightEventKind::autofocus_failed, "Auto Focus Failed!", R"(Auto Focus Failed!(?<detail>.*))"},
    {NightEventKind::autofocus_restored, "Potentially bad auto-focus. Restoring",
     R"(Potentially bad auto-focus\. Restoring original focus position\.)"},
    {NightEventKind::autofocus_worse, "New focus point HFR ",
     R"(New focus point HFR (?<value>\S+) is significantly worse than original HFR (?<detail>\S+))"},
    {NightEventKind::focuser_move, "Moving Focuser to position ",
     R"(Moving Focuser to position (?<value>-?\d+))"},
    {NightEventKind::flip_start, "Meridian Flip ",
     R"(Meridian Flip (?:-|–) Initializing Meridian Flip)"},
    {NightEventKind::flip_stop_tracking, "Meridian Flip ",
     R"(Meridian Flip (?:-|–) Stopping tracking to pass (?:the )?meridian)"},
    {NightEventKind::flip_resume_tracking, "Meridian Flip ",
     R"(Meridian Flip (?:-|–) Resuming tracking after passing (?:the )?meridian)"},
    {NightEventKind::flip_recenter, "Meridian Flip ",
     R"(Meridian Flip (?:-|–) Recenter after meridian flip)"},
    {NightEventKind::flip_failed, "Meridian Flip failed", R"(Meridian Flip failed)"},
    {NightEventKind::flip_end, "Meridian Flip ", R"(Meridian Flip (?:-|–) Exiting meridian flip)"},
    {NightEventKind::flip_center_failed, "Center after meridian flip failed",
     R"(Center after meridian flip failed\. Continuing without it)"},
    {NightEventKind::platesolve_ok, "Platesolve successful: ",
     R"(Platesolve successful: Coordinates: (?<detail>.*?)(?: - Position Angle: (?<value>\S+))?$)"},
    {NightEventKind::platesolve_failed, "Platesolve failed", R"(Platesolve failed)"},
    {NightEventKind::centering, "Centering Solver - ",
     R"(Centering Solver - .*; Separation .*?Distance: (?<value>[^;]*);.*; Threshold: (?<detail>.*)$)"},
    {NightEventKind::safety_unsafe, "SafetyMonitorInfo state changed to Unsafe",
     R"(SafetyMonitorInfo state changed to Unsafe)"},
    {NightEventKind::safety_safe, "SafetyMonitorInfo state changed to Safe",
     R"(SafetyMonitorInfo state changed to Safe)"},
    {NightEventKind::dome_closed_unsafe, "Closing dome shutter due to unsafe conditions",
     R"(Closing dome shutter due to unsafe conditions)"},
    {NightEventKind::image_quality, "Average HFR: ",
     R"(Average HFR: (?<value>[^,]+), HFR (?:σ|MAD): [^,]*, Detected Stars (?<detail>\d+))"},
}};

}  // namespace kessalo
