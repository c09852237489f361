// How a log is made: NightWriter walks a simulated program run with its own
// clock. Each activity is a table of phrases (log_phrases.h) that `say`
// expands with fmt's named fields and writes with a small random pause
// before it, so timestamps only increase. The size is checked between
// blocks; when the target is reached the run shuts down at once.
#include "log_generator.h"

#include <algorithm>
#include <fstream>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "log_incidents.h"
#include "log_phrases.h"
#include "random.h"

namespace kessalo::loggen {

namespace {

constexpr int64_t kMinute = 60 * kTicksPerSecond;
constexpr int64_t kHour = 60 * kMinute;

// Kept as text because a setpoint only fills the {setpoint} field and is never calculated with.
inline constexpr std::array<std::string_view, 4> SETPOINTS = {"-10", "-15", "-5", "-20"};

// Values rolled afresh for every line, so that no two polls look alike.
struct Rolled {
  int n = 0, pct = 0, ms = 0, stars = 0, adu = 0;
  double a = 0, b = 0, c = 0, t = 0, alt = 0, az = 0, hfr = 0;
};

// Changes only A to Z, whatever the locale, so the bytes of a non-ASCII character in a path stay
// as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Gives tables of different lengths one span type for `pick` and `say_all`. Nothing is copied, so
// a reference picked from the span points into the table itself and can be kept.
template <typename T, size_t N>
std::span<const T> all(const std::array<T, N>& items) {
  return std::span<const T>(items);
}

// Picks a row with a chance proportional to its weight by walking down a running remainder. With
// weights 5, 3 and 2 the total is 10; a roll of 6 fails against 5, becomes 1, and 1 < 3 selects
// the second row. The weights must add up to more than zero.
template <size_t N>
const Phrase& pick_weighted(Random& rng, const std::array<WeightedPhrase, N>& items) {
  int total = 0;
  for (const WeightedPhrase& item : items) total += item.weight;
  int roll = static_cast<int>(rng.below(static_cast<uint64_t>(total)));
  for (const WeightedPhrase& item : items) {
    if (roll < item.weight) return item.phrase;
    roll -= item.weight;
  }
  return items.back().phrase;
}

// Holds the state of one simulated run: the clock now_, the random stream, and the current target,
// filter, focus and frame that the phrases name. An activity first updates these members and then
// says its phrases, because a template sees only what the members hold at that moment. An object
// is meant for a single write().
class NightWriter {
 public:
  NightWriter(std::ostream& out, const LogProfile& profile)
      : profile_(profile),
        rng_(profile.seed),
        out_(out, profile.crlf),
        now_(ticks_of(profile.start) + static_cast<int64_t>(rng_.below(kTicksPerSecond))),
        rig_(rng_.pick(all(RIGS))),
        target_(&TARGETS[0]),
        plan_(&FILTER_PLANS[0]) {
    // Shaped like a version 4 UUID: the third group begins with a fixed 4, and the fourth lies
    // between 8000 and bfff.
    profile_name_ = fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", rng_.next() >> 32,
                                rng_.below(0x10000), rng_.below(0x1000),
                                0x8000 + rng_.below(0x4000), rng_.next() >> 16);
    setpoint_ = rng_.pick(all(SETPOINTS));
    focus_ = static_cast<int>(rng_.between(8000, 42000));
    // The dot is part of the test, so that a version such as 10.1 does not count as version 1.
    old_version_ = profile.version.starts_with("1.") || profile.version.starts_with("2.");
  }

  void write() {
    if (profile_.kind == LogKind::scheduler) {
      scheduler_run();
    } else {
      main_run();
    }
    out_.flush();
  }

 private:
  bool full() const { return out_.bytes() >= profile_.target_bytes; }

  // Moves the clock on by at least one tick, even for a pause of 0, so the next record is later
  // than the last one. A millisecond is 10 ticks: 0 gives 1 to 10 ticks, 2000 gives up to 20000.
  void pause(int max_ms) {
    now_ += rng_.between(1, std::max(1, max_ms) * int64_t{10});
  }

  // Draws whole numbers and scales them, which fixes the decimals: -250 to 120 becomes -25.0 to
  // 12.0 for t, and 1500 to 8500 becomes 15.00 to 85.00 for alt. A draw added, removed or moved
  // here shifts the random stream and so changes everything that follows for the same seed.
  void roll() {
    rolled_.n = static_cast<int>(rng_.between(1, 999));
    rolled_.pct = static_cast<int>(rng_.between(0, 100));
    rolled_.ms = static_cast<int>(rng_.between(5, 4000));
    rolled_.stars = static_cast<int>(rng_.between(40, 3000));
    rolled_.adu = static_cast<int>(rng_.between(400, 61000));
    rolled_.a = static_cast<double>(rng_.between(0, 300)) / 100;
    rolled_.b = static_cast<double>(rng_.between(0, 300)) / 100;
    rolled_.c = static_cast<double>(rng_.between(0, 300)) / 100;
    rolled_.t = static_cast<double>(rng_.between(-250, 120)) / 10;
    rolled_.alt = static_cast<double>(rng_.between(1500, 8500)) / 100;
    rolled_.az = static_cast<double>(rng_.between(0, 35999)) / 100;
    rolled_.hfr = static_cast<double>(rng_.between(140, 460)) / 100;
  }

  // The template with every named field filled in; valid until the next
  // call.
  std::string_view expand(std::string_view pattern) {
    text_.clear();
    const Rolled& r = rolled_;
    // Every field is passed on every call; fmt ignores the named ones a template does not use. The
    // patterns are parsed at run time, so a misspelt field name compiles and throws
    // fmt::format_error only when its phrase is written.
    fmt::vformat_to(
        std::back_inserter(text_), pattern,
        fmt::make_format_args(
            fmt::arg("user", rig_.user), fmt::arg("version", profile_.version),
            fmt::arg("pid", profile_.pid), fmt::arg("profile", profile_name_),
            fmt::arg("camera", rig_.camera), fmt::arg("mount", rig_.mount),
            fmt::arg("pixel", rig_.pixel), fmt::arg("width", rig_.width),
            fmt::arg("height", rig_.height), fmt::arg("setpoint", setpoint_),
            fmt::arg("focus", focus_), fmt::arg("target", target_->name),
            fmt::arg("ra", target_->ra), fmt::arg("dec", target_->dec),
            fmt::arg("filter", filter_), fmt::arg("exposure", exposure_),
            fmt::arg("gain", rig_.gain), fmt::arg("offset", rig_.offset), fmt::arg("bin", bin_),
            fmt::arg("image_type", image_type_), fmt::arg("frame", frame_),
            fmt::arg("path", path_), fmt::arg("date", date_), fmt::arg("clock", clock_),
            fmt::arg("left", (exposure_end_ - now_) / kTicksPerSecond), fmt::arg("n", r.n), fmt::arg("pct", r.pct), fmt::arg("ms", r.ms),
            fmt::arg("stars", r.stars), fmt::arg("adu", r.adu), fmt::arg("a", r.a),
            fmt::arg("b", r.b), fmt::arg("c", r.c), fmt::arg("t", r.t), fmt::arg("alt", r.alt),
            fmt::arg("az", r.az), fmt::arg("hfr", r.hfr)));
    return std::string_view(text_.data(), text_.size());
  }

  // The clock moves before the template is expanded, so {left} counts from the record's own
  // timestamp.
  void say(const Phrase& phrase) {
    pause(phrase.pause_ms);
    roll();
    out_.record(now_, phrase.level, phrase.source, phrase.member, phrase.code_line,
                expand(phrase.text));
  }

  void say_all(std::span<const Phrase> phrases) {
    for (const Phrase& phrase : phrases) say(phrase);
  }

  // Writes a line without a timestamp. It neither pauses nor rolls, so its fields show the same
  // values as the record before it.
  void free_line(std::string_view pattern) { out_.line(expand(pattern)); }

  // The clock uses hyphens because Windows does not allow a colon in a file name.
  void stamp_date_and_clock() {
    CivilTime t = civil_of(now_);
    date_ = fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
    clock_ = fmt::format("{:02}-{:02}-{:02}", t.hour, t.minute, t.second);
  }

  // Ticks of the next day's `hour`:`minute` after now_ (today's if still
  // ahead), plus up to `spread` minutes.
  int64_t next_time_of_day(int hour, int minute, int spread) {
    // The double remainder rounds down to midnight even if now_ were negative. At 21:03 a request
    // for 5:30 first gives this morning, which is past, and so moves to tomorrow; at 02:00 it
    // stays on the same day.
    int64_t day_start = now_ - ((now_ % kTicksPerDay) + kTicksPerDay) % kTicksPerDay;
    int64_t at = day_start + hour * kHour + minute * kMinute;
    if (at <= now_) at += kTicksPerDay;
    return at + rng_.between(0, spread) * kMinute;
  }

  // --- problems --------------------------------------------------------

  void incident() {
    const Incident* chosen;
    // In table order the counter runs on over the whole log and wraps at the end of the table. For
    // a scheduler log both loops repeat until a row marked `scheduler` turns up, so INCIDENTS must
    // keep at least one such row or they would not end.
    if (profile_.every_category) {
      do {
        chosen = &INCIDENTS[next_incident_++ % INCIDENTS.size()];
      } while (profile_.kind == LogKind::scheduler && !chosen->scheduler);
    } else {
      do {
        chosen = &rng_.pick(all(INCIDENTS));
      } while (profile_.kind == LogKind::scheduler && !chosen->scheduler);
    }
    const Phrase& record = chosen->record;
    // Uses one fixed pause instead of the row's own pause_ms, which counts only when a phrase goes
    // through say().
    pause(2000);
    roll();
    if (chosen->shape == Shape::without_message) {
      out_.record_without_message(now_, record.level, record.source, record.member,
                                  record.code_line);
    } else {
      out_.record(now_, record.level, record.source, record.member, record.code_line,
                  expand(record.text));
    }
    // Trace::none selects an empty span, so this loop then writes nothing.
    for (std::string_view line : TRACE_LINES[static_cast<size_t>(chosen->trace)]) {
      free_line(line);
    }
    if (chosen->trace != Trace::none && rng_.chance(300)) out_.line("");
    if (rng_.chance(20)) out_.line("   ");
  }

  // A profile with incident_per_mille 0 gets no incident from here, however high the chance passed
  // in. The callers that divide by 4 use whole numbers: 40 becomes 10, but 3 becomes 0.
  void maybe_incident(int per_mille) {
    if (profile_.incident_per_mille > 0 && rng_.chance(per_mille)) incident();
  }

  // --- the main log ----------------------------------------------------

  void main_run() {
    say_all(STARTUP);
    say_all(CONNECT);
    if (profile_.calibration_first) {
      darks_and_bias();
      flats();
    }
    // This run does not look at target_bytes; its length comes from the events alone.
    if (profile_.every_night_event) {
      eventful_night();
      say_all(SHUTDOWN);
      return;
    }
    // Calibration frames may already have filled the log, in which case no night is written.
    // SHUTDOWN follows in either case, so it is added on top of the target size.
    while (!full()) {
      night();
      if (full()) break;
      daytime();
    }
    say_all(SHUTDOWN);
  }

  void night() {
    // Fixed before cooling starts. Asked for again after 5:30, the same call would return the next
    // day's dawn and the night would run on.
    int64_t dawn = next_time_of_day(5, 30, 60);
    say_all(COOL_DOWN);
    maybe_incident(profile_.incident_per_mille / 4);
    say(SEQUENCE_STARTING);
    bool flipped = false;
    while (now_ < dawn && !full()) {
      target_ = &rng_.pick(all(TARGETS));
      say(TARGET_CONTAINER);
      slew_and_center();
      change_filter(rng_.pick(all(FILTER_PLANS)));
      autofocus();
      say_all(GUIDING_START);
      // Reset for each target, so a target gets at most one meridian flip.
      flipped = false;
      // A target is kept for two to five hours but not beyond dawn.
      int64_t target_end = std::min(dawn, now_ + rng_.between(2 * 60, 5 * 60) * kMinute);
      int frames_on_filter = 0;
      while (now_ < target_end && !full()) {
        // At least five frames are taken through a filter before a change becomes possible. The
        // new filter may be the same one again.
        if (frames_on_filter >= 5 && rng_.chance(120)) {
          change_filter(rng_.pick(all(FILTER_PLANS)));
          if (rng_.chance(500)) autofocus();
          frames_on_filter = 0;
        }
        light_exposure();
        ++frames_on_filter;
        if (rng_.chance(350)) say_all(DITHER);
        if (rng_.chance(25)) say(rng_.pick(all(NEAR_MISSES)));
        maybe_incident(profile_.incident_per_mille);
        if (!flipped && rng_.chance(8)) {
          say_all(MERIDIAN_FLIP);
          slew_and_center();
          flipped = true;
        }
      }
    }
    if (full()) return;  // the log stops mid-sequence, as after a crash
    say(SEQUENCE_FINISHED);
    say_all(END_OF_NIGHT);
    if (rng_.chance(500)) flats();
    if (!full() && rng_.chance(400)) darks_and_bias();
  }

  void slew_and_center() {
    say_all(SLEW);
    // A failed solve is retried once with the same exposure.
    if (profile_.incident_per_mille > 0 && rng_.chance(80)) {
      // Writes only the opening phrases of a centering, then the failure; the full CENTER that
      // follows is the retry. CENTER needs at least three rows for this.
      say_all(all(CENTER).first(3));
      say(PLATE_SOLVE_FAILED);
    }
    say_all(CENTER);
  }

  // Sets the filter and exposure before FILTER_CHANGE is said, so its phrases can name the new
  // values. light_seconds_ stays in force for later lights and darks until the next change.
  void change_filter(const FilterPlan& plan) {
    plan_ = &plan;
    filter_ = plan.filter;
    light_seconds_ = profile_.short_exposures ? rng_.pick(all(SHORT_EXPOSURES)) : plan.exposure;
    say_all(FILTER_CHANGE);
  }

  // focus_ wanders by up to 60 steps in either direction before each AUTOFOCUS_STEP, and the last
  // position is the start of the next run.
  void autofocus() {
    say_all(AUTOFOCUS_START);
    int steps = static_cast<int>(rng_.between(7, 11));
    for (int i = 0; i < steps; ++i) {
      focus_ += static_cast<int>(rng_.between(-60, 60));
      say(AUTOFOCUS_STEP);
    }
    if (profile_.incident_per_mille > 0 && rng_.chance(60)) {
      say(AUTOFOCUS_FAILED);
    } else {
      say_all(AUTOFOCUS_DONE);
    }
  }

  // The night of profile_.every_night_event, told in the order a real one
  // could take.
  void eventful_night() {
    // Nothing from here on checks full(), so a small target size cannot cut the story short.
    // Random incidents can still fall between the fixed events unless incident_per_mille is 0.
    say_all(COOL_DOWN);
    say(SEQUENCE_STARTING);
    target_ = &TARGETS[1];
    say(TARGET_CONTAINER);
    slew_and_center();
    change_filter(FILTER_PLANS[0]);
    autofocus();
    say_all(GUIDING_START);
    for (int i = 0; i < 3; ++i) light_exposure();
    say(INSTRUCTION_CONTINUED);
    for (int i = 0; i < 2; ++i) light_exposure();
    // An autofocus run whose result is worse than where it began.
    say_all(AUTOFOCUS_START);
    say(AUTOFOCUS_STEP);
    say(rng_.pick(all(IMAGE_QUALITY)));  // an autofocus frame's, not a saved image's
    say(AUTOFOCUS_WORSE);
    say(AUTOFOCUS_RESTORED);
    for (int i = 0; i < 2; ++i) light_exposure();
    say_all(UNSAFE_STOP);
    say(SEQUENCE_CANCELLED);
    // Restarted on another target.
    say(SEQUENCE_STARTING);
    target_ = &TARGETS[2];
    say(TARGET_CONTAINER);
    say_all(SLEW);
    say_all(all(CENTER).first(3));
    say(PLATESOLVE_FAILED);
    say_all(CENTER);
    say_all(AUTOFOCUS_START);
    say_all(AUTOFOCUS_GAVE_UP);
    // Lights then continue until the clock reads one o'clock. The loop tests the hour after each
    // exposure, so an exposure with its surrounding records must take less than an hour, or the
    // whole hour could be jumped over.
    say_all(GUIDING_START);
    while (civil_of(now_).hour != 1) light_exposure();
    // A flip whose recentering fails, and the abort that follows.
    say_all(all(MERIDIAN_FLIP).first(5));
    say_all(FLIP_THAT_FAILED);
    say(INSTRUCTION_ABORTED);
    say(SEQUENCE_FINISHED);
    say_all(END_OF_NIGHT);
  }

  // One exposure from the sequence step to the statistics of the saved
  // image. Which lines appear, and in which order, varies as it does
  // between versions and settings.
  void exposure(std::string_view image_type, std::string exposure_text, int64_t duration) {
    // Everything a file name may contain is set before path_layout is expanded. The result is
    // copied into path_ because the text buffer is overwritten by the next expansion.
    image_type_ = image_type;
    exposure_ = std::move(exposure_text);
    ++frame_;
    stamp_date_and_clock();
    path_ = std::string(expand(rig_.path_layout));

    if (!rng_.chance(100)) say(SEQUENCE_EXPOSURE);
    // The condition covers both tests: old versions use the old wording every time, others in
    // about 3 of 100 exposures. For old versions the chance is not drawn at all, so their random
    // stream differs from here on.
    say(old_version_ || rng_.chance(30) ? STARTING_EXPOSURE_OLD : STARTING_EXPOSURE);
    int64_t end = now_ + duration;
    exposure_end_ = end;
    for (;;) {
      // Gaps run from 1 tick to twice chatter_ms, which makes chatter_ms the mean: 1500 gives up
      // to 30000 ticks, on average about 1.5 s. chatter_ms must be at least 1.
      int64_t gap = rng_.between(1, int64_t{2} * profile_.chatter_ms * 10);
      if (now_ + gap >= end) break;
      now_ += gap;
      roll();
      const Phrase& line = pick_weighted(rng_, CHATTER);
      out_.record(now_, line.level, line.source, line.member, line.code_line, expand(line.text));
      if (rng_.chance(1)) maybe_incident(1000);
      if (rng_.chance(2)) out_.line("");
    }
    now_ = end;
    say(EXPOSURE_DOWNLOAD);
    say(DOWNLOAD_TOOK);
    // Decided once and tested twice, so the processed record appears exactly once, either before
    // or after the saved one.
    bool processed_after_save = rng_.chance(100);
    if (!processed_after_save) say(rng_.pick(all(PROCESSED_IMAGE)));
    if (rng_.chance(250)) say(FINALIZE_IMAGE);
    if (image_type == "LIGHT") say(rng_.pick(all(IMAGE_QUALITY)));
    say(rng_.pick(all(IMAGE_SAVED)));
    if (rng_.chance(30)) {
      // Announces the same file again with its path in lower case, then puts the original spelling
      // back for the phrases that follow.
      std::string original = std::move(path_);
      path_ = ascii_lower(original);
      say(IMAGE_SAVED_AGAIN);
      path_ = std::move(original);
    }
    if (processed_after_save) say(rng_.pick(all(PROCESSED_IMAGE)));
    if (rng_.chance(150)) {
      say(IMAGE_METADATA);
      // Fresh values for the metadata lines, which free_line would otherwise fill with those of
      // the record above them.
      roll();
      for (std::string_view line : IMAGE_METADATA_LINES) free_line(line);
    }
    say(IMAGE_STATISTICS);
  }

  void light_exposure() {
    std::string seconds(light_seconds_);
    // The exposure text must begin with a whole number: stoll would read "2.5" as 2. The duration
    // is taken before the string is moved away.
    int64_t duration = std::stoll(seconds) * kTicksPerSecond;
    exposure("LIGHT", std::move(seconds), duration);
  }

  void flats() {
    int filters = static_cast<int>(rng_.between(1, 3));
    for (int f = 0; f < filters && !full(); ++f) {
      const FilterPlan& plan = rng_.pick(all(FILTER_PLANS));
      filter_ = plan.filter;
      // Flats last 0.20 to 9.00 s, held in hundredths so that text and duration agree: 245 is
      // written as 2.45 and lasts 2.45 s.
      int64_t centis = rng_.between(20, 900);
      exposure_ = fmt::format("{}.{:02}", centis / 100, centis % 100);
      image_type_ = "FLAT";
      say_all(FLATS_START);
      int count = static_cast<int>(rng_.between(5, 12));
      for (int i = 0; i < count && !full(); ++i) {
        exposure("FLAT", exposure_, centis * kTicksPerSecond / 100);
      }
    }
  }

  void darks_and_bias() {
    image_type_ = "DARK";
    // Darks match the last light exposure. Before the first filter change that is the exposure of
    // the first filter plan.
    std::string dark_seconds(light_seconds_);
    say_all(DARKS_START);
    int count = static_cast<int>(rng_.between(3, 8));
    for (int i = 0; i < count && !full(); ++i) {
      exposure("DARK", dark_seconds, std::stoll(dark_seconds) * kTicksPerSecond);
    }
    image_type_ = "BIAS";
    // With image_type_ now BIAS, the second phrase of the darks' opening introduces the bias
    // frames as well.
    say(DARKS_START[1]);
    count = static_cast<int>(rng_.between(5, 12));
    for (int i = 0; i < count && !full(); ++i) {
      // 10 ticks are 1 ms, the 0.001 s given as text.
      exposure("BIAS", "0.001", 10);
    }
  }

  // Quiet hours until the next evening.
  void daytime() {
    int64_t evening = next_time_of_day(19, 0, 90);
    while (!full()) {
      int64_t next = now_ + rng_.between(20, 90) * kMinute;
      if (next >= evening) break;
      now_ = next;
      say(rng_.pick(all(DAYTIME)));
    }
    // The pause before the last record can carry the clock past `evening`; taking the later of the
    // two keeps it from going back.
    now_ = std::max(now_, evening);
  }

  // --- the Target Scheduler plug-in's log --------------------------------

  void scheduler_run() {
    say_all(SCHEDULER_START);
    int64_t dawn = next_time_of_day(5, 30, 60);
    while (!full()) {
      // After dawn the clock jumps to the evening first, and the next dawn is then counted from
      // there; the other order would give a dawn measured from the old morning.
      if (now_ >= dawn) {
        now_ = next_time_of_day(19, 0, 90);
        dawn = next_time_of_day(5, 30, 60);
      }
      // Target, filter and exposure change together, in about one record of ten, so neighbouring
      // records mostly speak of the same plan.
      if (rng_.chance(100)) {
        target_ = &rng_.pick(all(TARGETS));
        const FilterPlan& plan = rng_.pick(all(FILTER_PLANS));
        filter_ = plan.filter;
        exposure_ = plan.exposure;
      }
      now_ += rng_.between(5, 240) * kTicksPerSecond;
      stamp_date_and_clock();
      roll();
      ++frame_;
      const Phrase& line = pick_weighted(rng_, SCHEDULER_CHATTER);
      out_.record(now_, line.level, line.source, line.member, line.code_line, expand(line.text));
      maybe_incident(profile_.incident_per_mille / 4);
    }
  }

  // Only a reference, so the profile must outlive the writer.
  const LogProfile& profile_;
  // Declared before now_ and rig_, which draw from it in the constructor; members are initialised
  // in the order of declaration.
  Random rng_;
  LogWriter out_;
  int64_t now_;
  const Rig& rig_;
  Rolled rolled_;
  // One buffer reused for every expansion. A view returned by expand() points into it.
  fmt::memory_buffer text_;
  size_t next_incident_ = 0;
  int64_t exposure_end_ = 0;
  bool old_version_ = false;

  std::string profile_name_;
  std::string setpoint_;
  int focus_ = 0;
  const Target* target_;
  const FilterPlan* plan_;
  // A value to start with, since darks may be taken before any filter has been chosen.
  std::string_view light_seconds_ = FILTER_PLANS[0].exposure;
  std::string filter_ = "L";
  std::string exposure_ = "120";
  std::string bin_ = "1x1";
  std::string image_type_ = "LIGHT";
  int frame_ = 0;
  std::string path_;
  std::string date_;
  std::string clock_;
};

void write_storm(std::ostream& out, const LogProfile& profile) {
  LogWriter writer(out, profile.crlf);
  int64_t now = ticks_of(profile.start);
  writer.record(now, "INFO", "App.cs", "Start", 10, "Starting N.I.N.A.");
  // The size is tested before each record, so the log exceeds its target by less than one record
  // once the start line is written. There is one error per second of log time, 3600 for each hour.
  while (writer.bytes() < profile.target_bytes) {
    now += kTicksPerSecond;
    writer.record(now, "ERROR", "Camera.cs", "Capture", 212, "Camera not connected");
  }
  writer.flush();
}

}  // namespace

void write_log(std::ostream& out, const LogProfile& profile) {
  // The storm takes precedence over `kind` and the night settings, which are then not looked at.
  if (profile.storm) {
    write_storm(out, profile);
  } else {
    NightWriter(out, profile).write();
  }
}

void write_log_file(const std::filesystem::path& path, const LogProfile& profile) {
  // A bare file name has no parent, and there is no folder to create for it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps the line ends as the profile asks; in text mode Windows would turn each LF
  // into CR LF.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error(fmt::format("cannot create log file {}", path.string()));
  write_log(file, profile);
  // Closing writes out what is still buffered, so a full disk may show only now. The stream is
  // therefore tested after the close.
  file.close();
  if (!file) throw std::runtime_error(fmt::format("cannot write log file {}", path.string()));
}

std::string log_file_name(const LogProfile& profile) {
  const CivilTime& t = profile.start;
  std::string stamp = fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day,
                                  t.hour, t.minute, t.second);
  if (profile.kind == LogKind::scheduler) {
    return fmt::format("TS-{}-{}.{}.log", stamp, profile.version, profile.pid);
  }
  // Versions before 3 named their logs without the month part.
  if (profile.version.starts_with("1.") || profile.version.starts_with("2.")) {
    return fmt::format("{}-{}.{}.log", stamp, profile.version, profile.pid);
  }
  return fmt::format("{}-{}.{}-{:04}{:02}.log", stamp, profile.version, profile.pid, t.year,
                     t.month);
}

}  // namespace kessalo::loggen
