// The text of a synthetic imaging night: constant tables of record
// templates for the program start, the equipment, the activities of a night,
// the polling chatter during exposures and the Target Scheduler plug-in.
// Problems live in log_incidents.h. The wording is our own invention in the
// style of the real logs, except for the messages that tell a night's course
// (sequence, targets, autofocus, meridian flips, plate solving, safety and
// image quality): those are N.I.N.A.'s own texts, so that the logs exercise
// the scan's matching of them.
//
// Templates are fmt format strings over the named fields that
// NightWriter::expand supplies:
//   session: {user} {version} {pid} {profile} {camera} {mount} {pixel}
//            {width} {height} {setpoint} {focus} {target} {ra} {dec}
//            {filter} {exposure} {gain} {offset} {bin} {image_type} {frame}
//            {path} {date} {clock} {left} (seconds left of the exposure)
//   rolled afresh for every line: {n} (1-999) {pct} (0-100) {ms} (5-4000)
//            {a} {b} {c} (0-3) {t} (-25-12) {alt} (15-85) {az} (0-360)
//            {hfr} (1.4-4.6) {stars} (40-3000) {adu} (400-61000)
#pragma once

#include <array>
#include <string_view>

namespace kessalo::loggen {

struct Phrase {
  std::string_view level;
  std::string_view source;
  std::string_view member;
  int code_line;
  std::string_view text;
  int pause_ms;  // the clock moves on by up to this much before the line
};

struct WeightedPhrase {
  int weight;
  Phrase phrase;
};

// One imaging rig per log: who, with what, saving where.
struct Rig {
  std::string_view user;
  std::string_view camera;
  std::string_view width;
  std::string_view height;
  std::string_view pixel;  // pixel size in µm
  std::string_view mount;
  std::string_view gain;
  std::string_view offset;
  std::string_view path_layout;  // template of a saved image's path
};

inline constexpr std::array<Rig, 4> RIGS = {{
    {"Mara", "ZWO ASI2600MM Pro", "6248", "4176", "3.76", "10Micron GM1000 HPS", "100", "50",
     R"(C:\Users\{user}\Documents\N.I.N.A\{date}\{target}\{image_type}\{image_type}_{date}_{clock}_{filter}_{exposure}s_{frame:04}.fits)"},
    {"Jürgen", "QHY268M", "6280", "4210", "3.76", "Sky-Watcher EQ6-R Pro", "56", "30",
     R"(D:\Astro\{target}\{date}\{image_type}_{filter}_{gain}_{exposure}s_{clock}_{frame:04}.fits)"},
    {"astro", "ZWO ASI533MC Pro", "3008", "3008", "3.76", "iOptron CEM40", "100", "70",
     R"(C:\Users\{user}\Pictures\Astro\{date}\{target}_{image_type}_{filter}_{frame:04}.xisf)"},
    {"Sven", "ZWO ASI294MM Pro", "4144", "2822", "4.63", "Avalon M-uno", "120", "30",
     R"(E:\Bilder\Deep Sky\{target}\{image_type}\{date}_{clock}_{filter}_{exposure}s_{frame:04}.fits)"},
}};

struct Target {
  std::string_view name;
  std::string_view ra;
  std::string_view dec;
};

inline constexpr std::array<Target, 9> TARGETS = {{
    {"M 42", "05h35m17s", "-05°23'28\""},
    {"NGC 7000", "20h59m17s", "+44°31'44\""},
    {"IC 1396", "21h39m06s", "+57°30'00\""},
    {"M 31", "00h42m44s", "+41°16'09\""},
    {"M 101", "14h03m12s", "+54°20'56\""},
    {"Sh2-129", "21h11m48s", "+59°59'00\""},
    {"Großer Orionnebel", "05h35m17s", "-05°23'28\""},
    {"NGC 2244 Rosette", "06h31m55s", "+04°56'30\""},
    {"M 97 Eulennebel", "11h14m48s", "+55°01'08\""},
}};

// Filter name and exposure seconds per light frame.
struct FilterPlan {
  std::string_view filter;
  std::string_view exposure;
};

inline constexpr std::array<FilterPlan, 7> FILTER_PLANS = {{
    {"L", "120"}, {"R", "180"}, {"G", "180"}, {"B", "180"},
    {"Ha", "300"}, {"OIII", "300"}, {"SII", "600"},
}};

// Exposure seconds of the lights of a short-exposure night, one picked per
// filter change.
inline constexpr std::array<std::string_view, 5> SHORT_EXPOSURES = {"3", "5", "8", "10", "15"};

inline constexpr std::array<Phrase, 14> STARTUP = {{
    {"INFO", "App.xaml.cs", "OnStartup", 61, "Application start, version {version}, process {pid}", 0},
    {"INFO", "App.xaml.cs", "OnStartup", 67, "OS: Microsoft Windows 10.0.22631 (64 bit), culture de-DE", 40},
    {"DEBUG", "App.xaml.cs", "OnStartup", 74, "Log level DEBUG, log folder C:\\Users\\{user}\\AppData\\Local\\NINA\\Logs", 20},
    {"INFO", "ProfileService.cs", "Load", 98, "Loading profile {profile} from C:\\Users\\{user}\\AppData\\Local\\NINA\\Profiles", 300},
    {"INFO", "ProfileService.cs", "Load", 131, "Profile {profile} loaded, {n} settings", 200},
    {"DEBUG", "DatabaseInteraction.cs", "Initialize", 44, "Database ready at C:\\Users\\{user}\\AppData\\Local\\NINA\\NINA.sqlite", 500},
    {"INFO", "PluginLoader.cs", "Load", 82, "Loaded plugin Target Scheduler 4.7.2.0", 900},
    {"INFO", "PluginLoader.cs", "Load", 82, "Loaded plugin Dither Statistics 1.1.0.0", 300},
    {"INFO", "PluginLoader.cs", "Load", 82, "Loaded plugin Night Summary 2.0.1.0", 300},
    {"INFO", "PluginLoader.cs", "Load", 82, "Loaded plugin Wetterstation 0.9.3.0 (Anbieter: Sternwarte Süd)", 300},
    {"DEBUG", "PluginLoader.cs", "Load", 97, "Skipped plugin cache refresh, last check {n} minutes ago", 100},
    {"INFO", "MainWindowVM.cs", "Initialize", 155, "Main window ready after {ms} ms", 1500},
    {"DEBUG", "ImageHistoryVM.cs", "Initialize", 40, "Image history capacity {n} entries", 50},
    {"INFO", "PlanetariumFactory.cs", "Initialize", 29, "Planetarium connection: Stellarium on localhost:8090", 200},
}};

inline constexpr std::array<Phrase, 14> CONNECT = {{
    {"INFO", "EquipmentChooserVM.cs", "ConnectAll", 77, "Connecting all equipment", 5000},
    {"INFO", "CameraVM.cs", "Connect", 188, "Connecting camera {camera}", 300},
    {"DEBUG", "ASCOMCamera.cs", "Connect", 96, "Driver interface version 3, sensor type monochrome", 1800},
    {"INFO", "CameraVM.cs", "Connect", 230, "Camera connected: {camera}, sensor {width}x{height}, pixel size {pixel} µm", 300},
    {"INFO", "FilterWheelVM.cs", "Connect", 142, "Filter wheel connected, 7 positions: L, R, G, B, Ha, OIII, SII", 1200},
    {"INFO", "FocuserVM.cs", "Connect", 119, "Focuser connected at position {focus}, temperature compensation off", 900},
    {"INFO", "RotatorVM.cs", "Connect", 101, "Rotator connected, mechanical position {az:.2f}°", 700},
    {"INFO", "TelescopeVM.cs", "Connect", 240, "Mount connected: {mount}, site latitude 50°06'38\" N, longitude 8°40'55\" E", 1500},
    {"DEBUG", "TelescopeVM.cs", "Connect", 261, "Mount reports tracking off, parked, pier side East", 100},
    {"INFO", "GuiderVM.cs", "Connect", 133, "Guider connected: PHD2 on localhost:4400, profile {profile}", 2000},
    {"INFO", "SafetyMonitorVM.cs", "Connect", 88, "Safety monitor connected, state safe", 600},
    {"INFO", "SwitchVM.cs", "Connect", 92, "Switch hub connected with 6 outputs", 500},
    {"INFO", "FlatDeviceVM.cs", "Connect", 85, "Flat panel connected, cover closed, light off", 500},
    {"INFO", "WeatherDataVM.cs", "Connect", 61, "Weather station connected: Wetterstation Süd, Temperatur {t:.1f} °C", 400},
}};

inline constexpr std::array<Phrase, 5> COOL_DOWN = {{
    {"INFO", "CameraVM.cs", "CoolCamera", 588, "Cooling camera to {setpoint} °C over 10 minutes", 2000},
    {"DEBUG", "CameraVM.cs", "CoolCamera", 597, "Cooler power {pct} %, sensor {t:.1f} °C", 120000},
    {"DEBUG", "CameraVM.cs", "CoolCamera", 597, "Cooler power {pct} %, sensor {t:.1f} °C", 120000},
    {"DEBUG", "CameraVM.cs", "CoolCamera", 597, "Cooler power {pct} %, sensor {t:.1f} °C", 120000},
    {"INFO", "CameraVM.cs", "CoolCamera", 604, "Cooling finished at {setpoint} °C", 120000},
}};

inline constexpr std::array<Phrase, 5> SLEW = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Telescope, Item: SlewScopeToRaDec, Coordinates RA {ra} Dec {dec}", 3000},
    {"INFO", "TelescopeVM.cs", "SlewToCoordinatesAsync", 512, "Slewing to RA {ra} Dec {dec} ({target})", 200},
    {"DEBUG", "TelescopeVM.cs", "UpdateValues", 455, "Mount slewing, Alt {alt:.2f}° Az {az:.2f}°", 8000},
    {"DEBUG", "TelescopeVM.cs", "UpdateValues", 455, "Mount slewing, Alt {alt:.2f}° Az {az:.2f}°", 8000},
    {"INFO", "TelescopeVM.cs", "SlewToCoordinatesAsync", 540, "Slew finished after {n} ms of settle time", 9000},
}};

// A plate solve exposure is never saved: its "Starting Exposure" values
// replace those of the light frames, as they do in real logs.
inline constexpr std::array<Phrase, 7> CENTER = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Telescope, Item: Center, Target {target}", 1000},
    {"INFO", "CameraVM.cs", "Capture", 366, "Starting Exposure - Exposure Time: 5s; Filter: L; Gain: {gain}; Offset: {offset}; Binning: 2x2", 500},
    {"DEBUG", "ImagingVM.cs", "Download", 530, "Download took {ms} ms", 7000},
    {"INFO", "PlatesolveVM.cs", "Solve", 171, "Plate solving with ASTAP, search radius 30°, {stars} stars", 300},
    {"INFO", "ImageSolver.cs", "Solve", 198, "Platesolve successful: Coordinates: RA: {ra}; Dec: {dec}; Epoch: J2000 - Position Angle: {az:.2f}", 4000},
    {"INFO", "CenteringSolver.cs", "Center", 154, "Centering Solver - Scope Position: RA: {ra}; Dec: {dec}; Epoch: J2000; Centered Coordinates: RA: {ra}; Dec: {dec}; Epoch: J2000; Separation RA: 00h00m01s; Dec: 00°00'{n:03}\"; Distance: 00°00'{n:03}\"; Bearing: {az:.2f}°; Threshold: 00°01'00\"", 200},
    {"INFO", "TelescopeVM.cs", "Sync", 388, "Mount synced to solved position", 500},
}};

inline constexpr std::array<Phrase, 4> AUTOFOCUS_START = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Focuser, Item: RunAutofocus", 1000},
    {"INFO", "AutoFocusVM.cs", "StartAutoFocus", 377, "Starting AutoFocus with initial position {focus}", 300},
    {"DEBUG", "AutoFocusVM.cs", "StartAutoFocus", 391, "Step size 40, 9 points, method star HFR", 100},
    {"INFO", "FocuserVM.cs", "MoveFocuser", 201, "Moving Focuser to position {focus}", 2000},
}};

// One point of the focus curve; written once per step.
inline constexpr Phrase AUTOFOCUS_STEP = {"DEBUG", "AutoFocusVM.cs", "GetAverageHfr", 455, "Focus point at {focus}: HFR {hfr:.2f} from {stars} stars", 9000};

// The focuser's last move names the run's final position.
inline constexpr std::array<Phrase, 2> AUTOFOCUS_DONE = {{
    {"INFO", "FocuserVM.cs", "MoveFocuser", 201, "Moving Focuser to position {focus}", 1000},
    {"INFO", "AutoFocusVM.cs", "StartAutoFocus", 520, "AutoFocus completed", 1000},
}};

inline constexpr std::array<Phrase, 4> GUIDING_START = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Guider, Item: StartGuiding", 1000},
    {"INFO", "PHD2Guider.cs", "StartGuiding", 412, "PHD2 guiding started, calibration reused", 3000},
    {"DEBUG", "PHD2Guider.cs", "WaitForSettle", 455, "Settling: threshold 1.5 px, time 10 s, timeout 60 s", 5000},
    {"INFO", "PHD2Guider.cs", "WaitForSettle", 470, "PHD2 settle done after {n} ms", 12000},
}};

inline constexpr std::array<Phrase, 3> DITHER = {{
    {"INFO", "PHD2Guider.cs", "Dither", 502, "Dithering by {a:.1f} px", 500},
    {"DEBUG", "PHD2Guider.cs", "WaitForSettle", 455, "Settling: threshold 1.5 px, time 10 s, timeout 60 s", 3000},
    {"INFO", "PHD2Guider.cs", "WaitForSettle", 470, "PHD2 settle done after {n} ms", 9000},
}};

inline constexpr std::array<Phrase, 3> FILTER_CHANGE = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Filter Wheel, Item: SwitchFilter, Filter {filter}", 500},
    {"INFO", "FilterWheelVM.cs", "ChangeFilter", 198, "Moving to filter {filter}", 300},
    {"DEBUG", "FilterWheelVM.cs", "ChangeFilter", 214, "Filter {filter} in place after {ms} ms, focus offset {n}", 4000},
}};

inline constexpr std::array<Phrase, 6> MERIDIAN_FLIP = {{
    {"INFO", "MeridianFlipTrigger.cs", "Execute", 141, "Meridian Flip - Initializing Meridian Flip. Target: {target}", 2000},
    {"INFO", "PHD2Guider.cs", "StopGuiding", 530, "PHD2 guiding stopped", 1000},
    {"INFO", "MeridianFlipVM.cs", "PassMeridian", 160, "Meridian Flip - Stopping tracking to pass meridian", 2000},
    {"DEBUG", "TelescopeVM.cs", "UpdateValues", 455, "Mount slewing, Alt {alt:.2f}° Az {az:.2f}°, pier side West", 30000},
    {"INFO", "MeridianFlipVM.cs", "PassMeridian", 188, "Meridian Flip - Resuming tracking after passing meridian", 40000},
    {"INFO", "MeridianFlipVM.cs", "DoMeridianFlip", 214, "Meridian Flip - Exiting meridian flip", 15000},
}};

// Panel flats; the word "Flat" on these lines is the frame type that the
// following exposures carry.
inline constexpr std::array<Phrase, 3> FLATS_START = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Flat Device, Item: TrainedFlatExposure", 1000},
    {"INFO", "FlatDeviceVM.cs", "SetBrightness", 133, "Flat panel light on, brightness {pct} %", 500},
    {"INFO", "FlatWizardVM.cs", "FindExposureTime", 301, "Flat exposure for filter {filter} found: {exposure} s at mean {adu} ADU", 9000},
}};

inline constexpr std::array<Phrase, 2> DARKS_START = {{
    {"INFO", "FlatDeviceVM.cs", "CloseCover", 160, "Panel cover closed, lamp off", 2000},
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Camera, Item: SmartExposure, {n} frames of type {image_type}", 1000},
}};

inline constexpr std::array<Phrase, 5> END_OF_NIGHT = {{
    {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Guider, Item: StopGuiding", 1000},
    {"INFO", "PHD2Guider.cs", "StopGuiding", 530, "PHD2 guiding stopped", 1000},
    {"INFO", "TelescopeVM.cs", "ParkAsync", 612, "Parking mount", 2000},
    {"INFO", "TelescopeVM.cs", "ParkAsync", 630, "Mount parked", 60000},
    {"INFO", "CameraVM.cs", "WarmCamera", 655, "Warming camera to 5 °C over 10 minutes", 1000},
}};

inline constexpr std::array<Phrase, 3> DAYTIME = {{
    {"INFO", "SafetyMonitorVM.cs", "UpdateValues", 102, "Safety monitor reports unsafe (daylight)", 0},
    {"DEBUG", "WeatherDataVM.cs", "UpdateValues", 97, "Humidity {pct} %, temperature {t:.1f} °C, wind {a:.1f} m/s", 0},
    {"DEBUG", "ImageHistoryVM.cs", "Trim", 77, "Image history trimmed to {n} entries", 0},
}};

inline constexpr std::array<Phrase, 3> SHUTDOWN = {{
    {"INFO", "EquipmentChooserVM.cs", "DisconnectAll", 120, "Disconnecting all equipment", 5000},
    {"INFO", "ProfileService.cs", "Save", 301, "Profile {profile} saved", 800},
    {"INFO", "App.xaml.cs", "OnExit", 140, "Application exit", 1500},
}};

// The sequence and its targets, in N.I.N.A.'s own words.
inline constexpr Phrase SEQUENCE_STARTING = {"INFO", "SequenceNavigationVM.cs", "StartSequence", 243, "Advanced Sequence starting", 1000};
inline constexpr Phrase SEQUENCE_FINISHED = {"INFO", "SequenceNavigationVM.cs", "StartSequence", 268, "Advanced Sequence finished", 1000};
inline constexpr Phrase TARGET_CONTAINER = {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Container, Item: DeepSkyObjectContainer, Target: {target} RA: {ra}; Dec: {dec}; Epoch: J2000 0", 1000};

// The image quality of a light frame, logged just before its save line:
// N.I.N.A.'s own star detection, or the Hocus Focus plug-in's.
inline constexpr std::array<Phrase, 2> IMAGE_QUALITY = {{
    {"INFO", "ImagingVM.cs", "AnalyzeImage", 301, "Average HFR: {hfr:.4f}, HFR σ: {b:.4f}, Detected Stars {stars}", 200},
    {"INFO", "HocusFocusStarDetection.cs", "Detect", 412, "Average HFR: {hfr:.4f}, HFR MAD: {b:.4f}, Detected Stars {stars}, Region: 0", 200},
}};

// The rare turns of a night, each once in the example night of every
// event (NightWriter::eventful_night), in the order it writes them.
inline constexpr Phrase INSTRUCTION_CONTINUED = {"ERROR", "SequenceItem.cs", "Run", 226, "Instruction Center failed after 1 attempt. Error behavior is set to ContinueOnError. Continuing.", 1000};
inline constexpr Phrase AUTOFOCUS_WORSE = {"WARNING", "AutoFocusVM.cs", "StartAutoFocus", 541, "New focus point HFR {c:.2f} is significantly worse than original HFR {b:.2f}", 1000};
inline constexpr Phrase AUTOFOCUS_RESTORED = {"WARNING", "AutoFocusVM.cs", "StartAutoFocus", 546, "Potentially bad auto-focus. Restoring original focus position.", 500};
inline constexpr std::array<Phrase, 5> UNSAFE_STOP = {{
    {"INFO", "SafetyMonitorVM.cs", "UpdateValues", 102, "SafetyMonitorInfo state changed to Unsafe", 60000},
    {"INFO", "DomeVM.cs", "CloseShutter", 310, "Closing dome shutter due to unsafe conditions", 2000},
    {"WARNING", "SafetyMonitorCondition.cs", "Check", 88, "Unsafe conditions detected - Interrupting current Instruction Set", 1000},
    {"ERROR", "SequenceItem.cs", "Run", 226, "Instruction Wait for Altitude failed after 3 attempts. Error behavior is set to SkipInstructionSetOnError. Skipping current instruction set.", 30000},
    {"INFO", "SafetyMonitorVM.cs", "UpdateValues", 102, "SafetyMonitorInfo state changed to Safe", 900000},
}};
inline constexpr Phrase SEQUENCE_CANCELLED = {"INFO", "SequenceNavigationVM.cs", "CancelSequence", 290, "Sequence run was cancelled", 60000};
inline constexpr std::array<Phrase, 2> AUTOFOCUS_GAVE_UP = {{
    {"ERROR", "AutoFocusVM.cs", "StartAutoFocus", 560, "Auto Focus Failed! No star has been detected", 2000},
    {"ERROR", "SequenceItem.cs", "Run", 226, "Instruction Run Autofocus failed after 1 attempt. Error behavior is set to SkipToSequenceEndInstructions. Skipping to end of sequence instructions.", 1000},
}};
inline constexpr Phrase PLATESOLVE_FAILED = {"ERROR", "ImageSolver.cs", "Solve", 171, "Platesolve failed", 2000};
inline constexpr std::array<Phrase, 4> FLIP_THAT_FAILED = {{
    {"INFO", "MeridianFlipVM.cs", "DoMeridianFlip", 201, "Meridian Flip – Recenter after meridian flip", 30000},
    {"WARNING", "MeridianFlipVM.cs", "DoMeridianFlip", 233, "Center after meridian flip failed. Continuing without it", 60000},
    {"ERROR", "MeridianFlipVM.cs", "DoMeridianFlip", 240, "Meridian Flip failed", 1000},
    {"INFO", "MeridianFlipVM.cs", "DoMeridianFlip", 214, "Meridian Flip – Exiting meridian flip", 1000},
}};
inline constexpr Phrase INSTRUCTION_ABORTED = {"ERROR", "SequenceItem.cs", "Run", 226, "Instruction Center failed after 3 attempts. Error behavior is set to AbortOnError. Aborting Sequence!", 60000};

// Lines of one exposure, in the order written around it.
inline constexpr Phrase SEQUENCE_EXPOSURE = {"INFO", "SequenceItem.cs", "Run", 208, "Starting Category: Camera, Item: TakeExposure, ExposureTime {exposure}, Gain {gain}, Offset {offset}, ImageType {image_type}, Binning {bin}", 1500};
inline constexpr Phrase STARTING_EXPOSURE = {"INFO", "CameraVM.cs", "Capture", 366, "Starting Exposure - Exposure Time: {exposure}s; Filter: {filter}; Gain: {gain}; Offset: {offset}; Binning: {bin}", 300};
// Older versions wrote the offset without its colon.
inline constexpr Phrase STARTING_EXPOSURE_OLD = {"INFO", "CameraVM.cs", "Capture", 352, "Starting Exposure - Exposure Time: {exposure}s; Filter: {filter}; Gain: {gain}; Offset {offset}; Binning: {bin}", 300};
inline constexpr Phrase EXPOSURE_DOWNLOAD = {"DEBUG", "ImagingVM.cs", "Download", 512, "Exposure finished, downloading {width}x{height} pixels", 0};
inline constexpr Phrase DOWNLOAD_TOOK = {"DEBUG", "ImagingVM.cs", "Download", 530, "Download took {ms} ms", 3000};

inline constexpr std::array<Phrase, 2> PROCESSED_IMAGE = {{
    {"INFO", "ImageData.cs", "Process", 143, "Processed Image {width}x{height} (16 bit) in {ms} ms", 400},
    {"INFO", "ImageData.cs", "Process", 150, "Processed Image: Width={width}; Height={height}; mean {adu} ADU", 400},
}};

inline constexpr Phrase FINALIZE_IMAGE = {"DEBUG", "ImageSaveMediator.cs", "Finalize", 212, "Finalize image and moving it to {path}", 200};

inline constexpr std::array<Phrase, 5> IMAGE_SAVED = {{
    {"INFO", "ImageSaveMediator.cs", "Save", 95, "Image saved to {path}", 300},
    {"INFO", "ImageSaveMediator.cs", "Save", 95, "Successfully saved image {path}", 300},
    {"INFO", "ImageSaveMediator.cs", "Save", 88, "Saving image at {path}", 300},
    {"INFO", "ImageSaveMediator.cs", "Save", 101, "Exposure completed and file saved: {path} ({n} KB)", 300},
    {"DEBUG", "ImageSaveMediator.cs", "Save", 95, "Image saved to {path}", 300},
}};

// A second report of the same image (history plug-ins do this), with the
// path in lower case; the scan must fold it into the first.
inline constexpr Phrase IMAGE_SAVED_AGAIN = {"INFO", "ImageHistoryVM.cs", "Add", 61, "Saved image added to history: {path}", 100};

// The metadata dump after a saved image: a record and free lines, one of
// which names the frame type.
inline constexpr Phrase IMAGE_METADATA = {"DEBUG", "ImageSaveMediator.cs", "Save", 120, "Image metadata:", 50};
inline constexpr std::array<std::string_view, 4> IMAGE_METADATA_LINES = {
    "    ImageType: {image_type}",
    "    Exposure: {exposure} s, Gain {gain}, Offset {offset}",
    "    Filter: {filter}, Sensor: {t:.1f} °C",
    "    Target: {target} (RA {ra}, Dec {dec})",
};

inline constexpr Phrase IMAGE_STATISTICS = {"INFO", "ImageStatistics.cs", "Calculate", 66, "Image statistics: HFR {hfr:.2f}, {stars} stars, median {adu} ADU", 600};

// Polling lines during an exposure. The weights make DEBUG and TRACE lines
// the bulk of a large log, as on a real rig logging at DEBUG level.
inline constexpr std::array<WeightedPhrase, 14> CHATTER = {{
    {30, {"DEBUG", "CameraVM.cs", "UpdateValues", 701, "Camera state exposing, {left} s left, sensor {t:.1f} °C, cooler {pct} %", 0}},
    {30, {"DEBUG", "GuiderVM.cs", "OnGuideEvent", 212, "Guide step {n}: RA {a:.2f}\" Dec {b:.2f}\", total RMS {c:.2f}\"", 0}},
    {20, {"DEBUG", "TelescopeVM.cs", "UpdateValues", 455, "Mount at RA {ra} Dec {dec}, Alt {alt:.2f}° Az {az:.2f}°, tracking sidereal", 0}},
    {12, {"TRACE", "FocuserVM.cs", "UpdateValues", 188, "Focuser position {focus}, temperature {t:.2f} °C", 0}},
    {10, {"DEBUG", "WeatherDataVM.cs", "UpdateValues", 97, "Humidity {pct} %, dew point {t:.1f} °C, sky {a:.2f} mag/arcsec²", 0}},
    {8, {"DEBUG", "SafetyMonitorVM.cs", "UpdateValues", 102, "Safety monitor reports safe", 0}},
    {8, {"TRACE", "SwitchVM.cs", "UpdateValues", 144, "Dew heater output {pct} %, input {a:.2f} A", 0}},
    {6, {"TRACE", "RotatorVM.cs", "UpdateValues", 97, "Rotator at {az:.2f}°", 0}},
    {4, {"DEBUG", "Wetterstation.cs", "Lesen", 57, "Wetterdaten übernommen: Temperatur {t:.1f} °C, Luftfeuchte {pct} %, Böen {a:.1f} m/s", 0}},
    {3, {"INFO", "PHD2Guider.cs", "OnGuideEvent", 240, "PHD2 guiding at {c:.2f}\" RMS over the last {n} frames", 0}},
    {2, {"DEBUG", "GuiderVM.cs", "Statistics", 260, "Guider statistics: 0 failures in the last hour, {n} frames", 0}},
    {2, {"TRACE", "ApplicationStatusVM.cs", "Update", 48, "Status | Camera: exposing | Mount: tracking | Guider: {c:.2f}\"", 0}},
    // A plug-in that writes its UTF-8 text as Windows-1252 once more.
    {1, {"DEBUG", "UsbHub.cs", "Poll", 31, "USB-GerÃ¤t {n} bereit, Spannung {a:.2f} V", 0}},
    // A plug-in that writes ISO-8859-1 bytes: the degree sign is no UTF-8.
    {1, {"DEBUG", "Wetterstation.cs", "Lesen", 61, "Taupunkt {t:.1f} \xB0" "C (Rohdaten)", 0}},
}};

// INFO lines that look like trouble but are none: the "Items[FAILED]" mark,
// and problem words only inside longer words.
inline constexpr std::array<Phrase, 4> NEAR_MISSES = {{
    {"INFO", "SequenceContainer.cs", "RunChildren", 88, "Sequence block finished, Items[FAILED]: 1 - Wait For Altitude failed", 200},
    {"INFO", "GuiderVM.cs", "Statistics", 270, "Dither settle failures: 0, timeouts: 0", 200},
    {"INFO", "PHD2Guider.cs", "Dither", 520, "Retrying after failing to settle within 10 s", 200},
    {"INFO", "ImageGraderVM.cs", "Grade", 70, "Failing frames are kept for review", 200},
}};

// The Target Scheduler plug-in's own log.
inline constexpr std::array<Phrase, 3> SCHEDULER_START = {{
    {"INFO", "TSLogger.cs", "Start", 40, "Target Scheduler 4.7.2.0 log started for N.I.N.A. {version}", 0},
    {"INFO", "SchedulerDatabase.cs", "Open", 52, "Database C:\\Users\\{user}\\AppData\\Local\\NINA\\SchedulerPlugin\\schedulerdb.sqlite, {n} projects", 300},
    {"DEBUG", "SchedulerProfile.cs", "Load", 71, "Profile {profile}: minimum altitude 20°, horizon file in use", 200},
}};

inline constexpr std::array<WeightedPhrase, 7> SCHEDULER_CHATTER = {{
    {10, {"DEBUG", "Planner.cs", "Plan", 118, "Planning window {clock}, {n} projects active", 0}},
    {10, {"INFO", "Planner.cs", "Plan", 201, "Selected target {target} with score {a:.3f}", 0}},
    {8, {"DEBUG", "ExposurePlanner.cs", "Plan", 88, "Exposure plan {filter} {exposure}s: {n} of 999 accepted", 0}},
    {12, {"INFO", "ImageGrader.cs", "Grade", 77, "Image {frame} graded: HFR {hfr:.2f}, {stars} stars, accepted", 0}},
    {4, {"DEBUG", "Planner.cs", "Score", 140, "Score of {target}: altitude {alt:.1f}°, meridian window {pct} %", 0}},
    {3, {"INFO", "SchedulerProgressVM.cs", "Update", 59, "Progress {target}: {n} images, {pct} % of goal", 0}},
    {1, {"INFO", "Planner.cs", "Plan", 230, "No target ready, waiting {n} s", 0}},
}};

}  // namespace kessalo::loggen
