// Problem records of a synthetic night: warnings, errors and problem-like
// INFO lines (hints), each written to land in one of the 23 issue
// categories under first-match order, some followed by a .NET stack trace
// on free lines. Templates use the fields listed in log_phrases.h.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "log_phrases.h"

namespace kessalo::loggen {

// Stack traces: the exception line, then "   at ..." frames.
inline constexpr std::array<std::string_view, 5> TRACE_TIMEOUT = {
    "System.TimeoutException: The camera did not answer within {n} s.",
    "   at NINA.Equipment.Camera.AscomCamera.<DownloadExposure>d__87.MoveNext() in C:\\build\\nina\\NINA.Equipment\\Camera\\AscomCamera.cs:line 1024",
    "--- End of stack trace from previous location ---",
    "   at System.Runtime.CompilerServices.TaskAwaiter.ThrowForNonSuccess(Task task)",
    "   at NINA.Imaging.ImagingVM.<CaptureImage>d__41.MoveNext() in C:\\build\\nina\\NINA.Imaging\\ImagingVM.cs:line 318",
};
// A nested exception: the inner one follows the arrow, and its frames end at the "End of inner
// exception" line. Several lines do not begin with "   at", so a reader cannot recognise a trace
// by its frames alone. It belongs to the one row without a message, and the first frame names the
// same member and code line, ProcessImageData and 231, as that record.
inline constexpr std::array<std::string_view, 8> TRACE_IMAGE_DATA = {
    "System.IO.IOException: The camera did not deliver image data.",
    " ---> System.ObjectDisposedException: Cannot access a disposed object.",
    "Object name: 'ImageArray'.",
    "   at NINA.Sequencer.Imaging.TakeExposure.ProcessImageData(IImageData data, CancellationToken token) in C:\\build\\nina\\NINA.Sequencer\\Imaging\\TakeExposure.cs:line 231",
    "   at NINA.Sequencer.Imaging.TakeExposure.<Execute>d__58.MoveNext() in C:\\build\\nina\\NINA.Sequencer\\Imaging\\TakeExposure.cs:line 198",
    "   --- End of inner exception stack trace ---",
    "   at NINA.Sequencer.SequenceItem.Run(IProgress`1 progress, CancellationToken token)",
    "   at NINA.Sequencer.Container.SequentialStrategy.<RunChild>d__4.MoveNext()",
};
inline constexpr std::array<std::string_view, 4> TRACE_PROFILE = {
    "System.Xml.XmlException: Unexpected end of file has occurred. Line {n}, position 18.",
    "   at System.Xml.XmlTextReaderImpl.Throw(Exception e)",
    "   at System.Runtime.Serialization.XmlObjectSerializer.ReadObject(Stream stream)",
    "   at NINA.Profile.ProfileService.Load(String path) in C:\\build\\nina\\NINA.Profile\\ProfileService.cs:line 212",
};
// The {user} in the path is the same name that the rest of the log uses, since it comes from the
// rig chosen for the run. The last frame agrees with its record in file, member and line:
// DirectoryCleanup.cs, CleanUp, 47.
inline constexpr std::array<std::string_view, 4> TRACE_DIRECTORY = {
    "System.IO.DirectoryNotFoundException: Could not find a part of the path 'C:\\Users\\{user}\\AppData\\Local\\AstroColibri\\Events\\JSON'.",
    "   at System.IO.Enumeration.FileSystemEnumerator`1.CreateDirectoryHandle(String path, Boolean ignoreNotFound)",
    "   at System.IO.Directory.GetFiles(String path, String searchPattern)",
    "   at AstroColibri.Plugin.DirectoryCleanup.CleanUp() in D:\\src\\colibri\\DirectoryCleanup.cs:line 47",
};
// Has no fields, yet it is still expanded like every other trace, so a literal brace added here
// would have to be doubled. Of the two rows for rule 3 only the failed connection brings this
// trace; the lost connection has none.
inline constexpr std::array<std::string_view, 3> TRACE_SOCKET = {
    "System.Net.Sockets.SocketException (10061): No connection could be made because the target machine actively refused it. 127.0.0.1:4400",
    "   at System.Net.Sockets.Socket.AwaitableSocketAsyncEventArgs.ThrowException(SocketError error, CancellationToken token)",
    "   at NINA.Equipment.Guider.PHD2Guider.<Connect>d__96.MoveNext() in C:\\build\\nina\\NINA.Equipment\\Guider\\PHD2Guider.cs:line 301",
};
// The frames carry no source file or line, unlike those of most other traces here. The degree sign
// is not ASCII and takes more than one byte in UTF-8, so the length of this line in bytes is not
// its length in characters.
inline constexpr std::array<std::string_view, 3> TRACE_SEQUENCE = {
    "NINA.Core.Model.SequenceEntityFailedException: Altitude {alt:.1f}° is below the limit of 20°",
    "   at NINA.Sequencer.Conditions.WaitForAltitude.<Execute>d__22.MoveNext()",
    "   at NINA.Sequencer.SequenceItem.RunErrorBehavior(IProgress`1 progress, CancellationToken token)",
};
// Its record says only that a theme color could not be read; the cause, an access from the wrong
// thread, stands in the trace alone. The last frame repeats the record's member and line, Refresh
// and 58.
inline constexpr std::array<std::string_view, 3> TRACE_THREAD = {
    "System.InvalidOperationException: The calling thread cannot access this object because a different thread owns it.",
    "   at System.Windows.Threading.Dispatcher.VerifyAccess()",
    "   at DitherStatistics.Plugin.DitherStatisticsVM.Refresh() in D:\\a\\dither\\DitherStatisticsVM.cs:line 58",
};
inline constexpr std::array<std::string_view, 3> TRACE_MEMORY = {
    "System.OutOfMemoryException: Exception of type 'System.OutOfMemoryException' was thrown.",
    "   at NINA.Image.ImageData.DebayeredData.Create(UInt16[] data, Int32 width, Int32 height)",
    "   at NINA.Image.ImageData.<Debayer>d__31.MoveNext() in C:\\build\\nina\\NINA.Image\\ImageData\\ImageData.cs:line 98",
};
// The record of the failed save names the same path, D:\Astro\{target}. Both are expanded without
// a change of target between them, so message and trace agree on the folder.
inline constexpr std::array<std::string_view, 3> TRACE_ACCESS = {
    "System.UnauthorizedAccessException: Access to the path 'D:\\Astro\\{target}' is denied.",
    "   at System.IO.FileSystem.CreateDirectory(String fullPath, Byte[] securityDescriptor)",
    "   at NINA.Image.FileFormat.FITS.FITS.SaveToDisk(FileSaveInfo info, CancellationToken token)",
};
// The first line names a file inside the folder that the record reports, C:\Program Files\astap.
// Both spell the folder out, so a change to one has to be made in the other as well.
inline constexpr std::array<std::string_view, 3> TRACE_FILE = {
    "System.IO.FileNotFoundException: Could not find file 'C:\\Program Files\\astap\\d50_0101.1476'.",
    "   at Microsoft.Win32.SafeHandles.SafeFileHandle.CreateFile(String fullPath, FileMode mode)",
    "   at NINA.PlateSolving.StarDatabase.Open(String folder)",
};
// The only trace that can appear in a scheduler log: of the five rows marked `scheduler`, the
// locked database is the one that has a trace.
inline constexpr std::array<std::string_view, 4> TRACE_DATABASE = {
    "System.Data.SQLite.SQLiteException (0x800007AF): database is locked",
    "   at System.Data.SQLite.SQLite3.Step(SQLiteStatement stmt)",
    "   at System.Data.SQLite.SQLiteDataReader.NextResult()",
    "   at Microsoft.EntityFrameworkCore.Update.ReaderModificationCommandBatch.Execute(IRelationalConnection connection)",
};
// Follows the only FATAL record of the table. Neither frame has a source file, so the place in the
// code is known only from the record's own header.
inline constexpr std::array<std::string_view, 3> TRACE_NULL = {
    "System.NullReferenceException: Object reference not set to an instance of an object.",
    "   at NINA.WPF.Base.ViewModel.DockManagerVM.<LoadLayout>b__33_0()",
    "   at System.Windows.Threading.ExceptionWrapper.InternalRealCall(Delegate callback, Object args, Int32 numArgs)",
};

// The values serve as indexes into TRACE_LINES, so both lists must keep the same order: socket is
// 5, and TRACE_LINES[5] is TRACE_SOCKET. A new trace needs its enumerator, its row at the same
// position and a larger array size. If the size grows without the row, the last element is an
// empty span and that trace silently prints nothing.
enum class Trace {
  none, timeout, image_data, profile, directory, socket, sequence, thread, memory, access,
  file, database, null_reference,
};

// The lines of a trace, indexed by Trace.
inline constexpr std::array<std::span<const std::string_view>, 13> TRACE_LINES = {{
    {}, TRACE_TIMEOUT, TRACE_IMAGE_DATA, TRACE_PROFILE, TRACE_DIRECTORY, TRACE_SOCKET,
    TRACE_SEQUENCE, TRACE_THREAD, TRACE_MEMORY, TRACE_ACCESS, TRACE_FILE, TRACE_DATABASE,
    TRACE_NULL,
}};

// Failures that the night's activities write where they happen; they are
// rows of INCIDENTS too.
inline constexpr Phrase PLATE_SOLVE_FAILED = {"INFO", "ASTAPSolver.cs", "Solve", 163, "ASTAP - Plate solve failed: no solution after {n} s", 9000};
// When an autofocus run writes it, this phrase takes the place of AUTOFOCUS_DONE, and {focus} is
// the position of the last step. The pause of 1000 ms applies there; as a row of INCIDENTS the
// phrase gets the pause that all incidents share.
inline constexpr Phrase AUTOFOCUS_FAILED = {"INFO", "AutoFocusVM.cs", "StartAutoFocus", 530, "Autofocus failed, restoring focuser position {focus}", 1000};

// The generator decides by this value and not by an empty text. A row with text "" but
// Shape::message would be written as a record with an empty message, which is a different line
// from one that has no message part.
enum class Shape {
  message,
  without_message,  // the record ends after its code line; the trace says it all
};

// One row is one problem: the record comes first, then the lines of its trace, all filled from the
// same rolled values. A field such as {n} that occurs in both therefore shows the same number.
// `rule` takes no part in choosing or writing a row; it states what the text is meant to hit, so
// it has to be checked again whenever the text changes.
struct Incident {
  int rule;  // 1-23: the category rule, in list order, that this record hits
  Phrase record;
  Shape shape;
  Trace trace;
  bool scheduler;  // also written by the Target Scheduler plug-in's log
};

// Sorted by rule, which matters when incidents are taken in table order: the categories then
// appear from 1 to 23, and the first row of rule 23 is reached with the 39th incident. A log with
// fewer incidents misses the last categories. A scheduler log uses only five rows, from rules 18,
// 21 and 23, and starts over after them. The size must match the number of rows: one row too many
// does not compile, while a missing one leaves an empty record at the end that can be chosen like
// any other.
inline constexpr std::array<Incident, 42> INCIDENTS = {{
    {1, {"ERROR", "ProfileService.cs", "Load", 212, "Profile failed to load from C:\\Users\\{user}\\AppData\\Local\\NINA\\Profiles\\{profile}.profile", 0}, Shape::message, Trace::profile, false},
    {1, {"INFO", "ProfileService.cs", "RestoreBackup", 251, "Profile restore from backup failed, using default profile", 0}, Shape::message, Trace::none, false},
    {2, {"WARNING", "DirectoryCleanup.cs", "CleanUp", 47, "Cleanup of the event folder skipped", 0}, Shape::message, Trace::directory, false},
    {3, {"ERROR", "PHD2Guider.cs", "Connect", 301, "PHD2Client: Connection failed", 0}, Shape::message, Trace::socket, false},
    {3, {"INFO", "GuiderVM.cs", "Reconnect", 144, "Lost connection to PHD2, trying again in 5 s", 0}, Shape::message, Trace::none, false},
    {4, PLATE_SOLVE_FAILED, Shape::message, Trace::none, false},
    {4, {"ERROR", "CenteringSolver.cs", "Center", 188, "Slew and center failed after 5 attempts, separation {a:.2f}'", 0}, Shape::message, Trace::none, false},
    {4, {"WARNING", "SequenceItem.cs", "Validate", 96, "Failed validation: Category: Telescope, Item: Center, Coordinates not set", 0}, Shape::message, Trace::none, false},
    {5, {"ERROR", "CameraVM.cs", "Capture", 405, "Camera not connected, exposure skipped", 0}, Shape::message, Trace::none, false},
    {5, {"ERROR", "TakeExposure.cs", "ProcessImageData", 231, "", 0}, Shape::without_message, Trace::image_data, false},
    {5, {"ERROR", "ASCOMCamera.cs", "DownloadExposure", 1024, "Exposure failed while downloading", 0}, Shape::message, Trace::timeout, false},
    {6, {"WARNING", "EquipmentProfile.cs", "LoadDevice", 88, "Focuser: Selected device id: No_Device - There is no device id stored", 0}, Shape::message, Trace::none, false},
    {6, {"ERROR", "FilterWheelVM.cs", "ChangeFilter", 221, "Filter Wheel did not reach position {pct} in time", 0}, Shape::message, Trace::none, false},
    {7, {"WARNING", "FilterWheelSettings.cs", "Validate", 61, "Too many filters defined for 7 slots - Removing filter Dual-Band", 0}, Shape::message, Trace::none, false},
    {8, {"ERROR", "AutoFocusVM.cs", "RunAutofocus", 512, "AutoFocus did not complete: no stars in {n} of 9 frames", 0}, Shape::message, Trace::none, false},
    {8, AUTOFOCUS_FAILED, Shape::message, Trace::none, false},
    {9, {"WARNING", "SkyFlatsVM.cs", "TakeSkyFlats", 330, "Skyflat correction did not work, mean {adu} ADU outside tolerance", 0}, Shape::message, Trace::none, false},
    {10, {"WARNING", "TelescopeVM.cs", "CheckSlewing", 233, "A prior slew is still in progress, waiting {ms} ms", 0}, Shape::message, Trace::none, false},
    {10, {"WARNING", "SafetyMonitorVM.cs", "UpdateValues", 118, "SafetyMonitor value update cycle took longer than expected ({ms} ms)", 0}, Shape::message, Trace::none, false},
    {11, {"WARNING", "CameraVM.cs", "CoolCamera", 610, "Could not reach target temperature {setpoint} °C within 10 minutes, sensor at {t:.1f} °C", 0}, Shape::message, Trace::none, false},
    {12, {"WARNING", "TelescopeVM.cs", "Sync", 402, "FAILED - Syncing scope to RA {ra} Dec {dec}: Sync failed - calculating offset instead", 0}, Shape::message, Trace::none, false},
    {13, {"ERROR", "SequenceItem.cs", "Run", 141, "Instruction Wait For Altitude failed", 0}, Shape::message, Trace::sequence, false},
    {14, {"WARNING", "ImagingVM.cs", "CaptureImage", 287, "Exposure aborted after {n} s on request", 0}, Shape::message, Trace::none, false},
    {14, {"INFO", "NightSummary.cs", "Summarize", 66, "Night summary: {pct} exposure(s) were aborted", 0}, Shape::message, Trace::none, false},
    {14, {"WARNING", "NightSummary.cs", "Finish", 91, "Sequence finished but no running session was found", 0}, Shape::message, Trace::none, false},
    {15, {"WARNING", "CameraVM.cs", "UpdateValues", 733, "Camera value update cycle took longer than expected ({ms} ms)", 0}, Shape::message, Trace::none, false},
    {16, {"ERROR", "DitherStatisticsVM.cs", "Refresh", 58, "Failed to get theme color", 0}, Shape::message, Trace::thread, false},
    {17, {"WARNING", "SequencerNavigation.cs", "GetRunningItems", 39, "Can't get running items: sequence root not initialised", 0}, Shape::message, Trace::none, false},
    {18, {"INFO", "TargetSchedulerContainer.cs", "Plan", 211, "Target Scheduler: planning failed, no eligible target for the next hour", 0}, Shape::message, Trace::none, true},
    {18, {"WARNING", "TSLogger.cs", "Log", 29, "Project {target} has no active exposure plans", 0}, Shape::message, Trace::none, true},
    {19, {"WARNING", "StarDatabase.cs", "Open", 75, "Star catalog not found in C:\\Program Files\\astap", 0}, Shape::message, Trace::file, false},
    {19, {"INFO", "PluginLoader.cs", "Load", 120, "Plugin manifest not found in C:\\Users\\{user}\\AppData\\Local\\NINA\\Plugins\\3.0.0\\Orbitals", 0}, Shape::message, Trace::none, false},
    {20, {"ERROR", "ImageSaveMediator.cs", "Save", 144, "Image could not be written: Access to the path 'D:\\Astro\\{target}' is denied", 0}, Shape::message, Trace::access, false},
    {20, {"WARNING", "UpdateChecker.cs", "Check", 51, "Update check skipped: no permission to write the download folder", 0}, Shape::message, Trace::none, false},
    {21, {"ERROR", "DatabaseInteraction.cs", "SaveChanges", 310, "SQLite Error 5: 'database is locked'", 0}, Shape::message, Trace::database, true},
    {21, {"WARNING", "ImageHistoryDb.cs", "Open", 44, "database disk image is malformed, image history rebuilt", 0}, Shape::message, Trace::none, true},
    {22, {"ERROR", "ImageData.cs", "Debayer", 98, "Image processing stopped: OutOfMemoryException", 0}, Shape::message, Trace::memory, false},
    {22, {"WARNING", "ImageHistoryVM.cs", "Add", 70, "Not enough memory to keep {n} images in the history", 0}, Shape::message, Trace::none, false},
    {23, {"ERROR", "WeatherDataVM.cs", "Refresh", 141, "Weather source answered HTTP 502 Bad Gateway", 0}, Shape::message, Trace::none, true},
    {23, {"INFO", "WeatherDataVM.cs", "Refresh", 150, "Unable to read weather data, keeping the last values", 0}, Shape::message, Trace::none, false},
    {23, {"FATAL", "App.xaml.cs", "OnDispatcherUnhandledException", 77, "Unhandled exception in the user interface", 0}, Shape::message, Trace::null_reference, false},
    {23, {"WARN", "DomeVM.cs", "FollowMount", 266, "Dome azimuth deviates {a:.1f}° from the mount", 0}, Shape::message, Trace::none, false},
}};

}  // namespace kessalo::loggen
