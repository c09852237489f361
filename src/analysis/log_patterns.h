// The grammar of N.I.N.A. log files and their names, as patterns. The
// patterns are the program's knowledge of the log format and are kept
// exactly as written here; the code only compiles and searches them.
#pragma once

#include <array>
#include <string_view>

namespace kessalo {

// A record line, matched from its first to its last character: timestamp,
// level, source, member, code line and message, separated by vertical bars.
inline constexpr std::string_view LOG_RECORD_RE =
    R"(^(?P<ts>\d{4}-\d{2}-\d{2}T[0-9:.]+)\|(?P<level>[A-Z]+)\|(?P<source>[^|]*)\|(?P<member>[^|]*)\|(?P<line>[^|]*)\|(?P<message>.*)$)";

// N.I.N.A. logs an exception without text of its own as a record that ends
// after the source line number (no fifth bar); the exception follows on the
// next lines. Such a line is a record with an empty message.
inline constexpr std::string_view LOG_RECORD_WITHOUT_MESSAGE_RE =
    R"(^(?P<ts>\d{4}-\d{2}-\d{2}T[0-9:.]+)\|(?P<level>[A-Z]+)\|(?P<source>[^|]*)\|(?P<member>[^|]*)\|(?P<line>[0-9]+)$)";

// Main log names. Logs written before October 2023 carry no month suffix,
// so the month part is optional.
inline constexpr std::string_view MAIN_LOG_NAME_RE =
    R"(^(?P<date>\d{8})-(?P<time>\d{6})-(?P<version>\d+(?:\.\d+)+)\.(?P<pid>\d+)(?:-(?P<month>\d{6}))?(?:_\d+)?\.log$)";

// Target Scheduler plug-in log names.
inline constexpr std::string_view TS_LOG_NAME_RE =
    R"(^TS-(?P<date>\d{8})-(?P<time>\d{6})-(?P<version>\d+(?:\.\d+)+)\.(?P<pid>\d+)\.log$)";

// Words that make an INFO record a hint.
inline constexpr std::string_view PROBLEM_INFO_RE =
    R"(\b(fail(?:ed|ure)?|exception|abort(?:ed)?|timeout|not found|refused|denied|unreachable|lost connection|could not|unable|corrupt|restore from backup failed)\b)";

// Level words of issues (exact, upper case).
inline constexpr std::array<std::string_view, 5> ISSUE_LEVELS = {"WARN", "ERROR", "FATAL",
                                                                 "WARNING", "CRITICAL"};

// An INFO record holding this text (case-sensitive) is never a hint.
inline constexpr std::string_view INFO_ITEMS_FAILED_MARK = "Items[FAILED]";

// Folder groups, decided by case-sensitive prefix tests of the path
// relative to the search folder (backslashes), in this order.
struct FolderGroup {
  std::string_view prefix;
  std::string_view label;
};
inline constexpr std::array<FolderGroup, 4> FOLDER_GROUPS = {{
    {"NINA\\SchedulerPlugin\\Logs\\", "Target Scheduler Plugin"},
    {"NINA\\Logs\\", "NINA Hauptlog"},
    {"OldKessalo\\", "Alte NINA-Logs"},
    {"Template_NINA\\", "Template_NINA"},
}};
inline constexpr std::string_view OTHER_FOLDER_GROUP = "Sonstige NINA-Logs";

}  // namespace kessalo
