// The settings of the window: where the file lies, how stored values are
// read back against their defaults, and how the file is written.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "window/settings_file.h"
#include "platform/platform.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// Each test gets a fresh fixture whose APPDATA, TEMP and TMP point into its own folder, so the
// settings path and the temporary folders are known. Some tests feed JSON text through read() to
// check how single values are accepted, while others save or write a real file and load it again.
// The order of the members matters: dir comes first because the initialisers below it build their
// paths from it.
class Settings : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir;
  ScopedEnv app_data{"APPDATA", (dir / "Roaming").string()};
  ScopedEnv temp{"TEMP", (dir / "Temp").string()};
  ScopedEnv tmp{"TMP", (dir / "Tmp").string()};
  std::filesystem::path default_root = dir / "default-root";
  std::filesystem::path default_output = dir / "default-output";

  // Of the folders the stored-folder cases name, only these two are made here. A stored search
  // folder must exist to be kept, so logs has to be real.
  Settings() {
    std::filesystem::create_directories(dir / "Temp");
    std::filesystem::create_directories(dir / "logs");
  }

  WindowSettings read(std::string_view stored) {
    return window_settings_from(Json::parse(stored), default_root, default_output);
  }
  // Dumping through Json adds the quotes and escapes the backslashes of Windows paths, so the
  // result can be pasted into JSON text as a value.
  static std::string quoted(const std::filesystem::path& path) {
    return Json(path.string()).dump();
  }
};

TEST_F(Settings, LanguageIsGermanUnlessExactlyDeOrEn) {
  // The match is case-sensitive: "EN" falls back to "de" just as the unknown "fr", the number 1
  // and a missing key do.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"language": "en"})", "en"}, {R"({"language": "de"})", "de"},
      {R"({"language": "EN"})", "de"}, {R"({"language": "fr"})", "de"},
      {R"({"language": 1})", "de"},    {"{}", "de"},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(read(stored).language, expected) << stored;
  }
}

TEST_F(Settings, StoredFoldersAreAcceptedOrReplacedByTheirDefaults) {
  struct Case {
    std::string label;
    std::string stored;
    std::filesystem::path root;
    std::filesystem::path out;
  };
  const std::string logs = quoted(dir / "logs");
  // The two folders follow different rules: a search folder that is gone gives way to its default,
  // while an output folder may be new but must not lie in a temporary place. "Temporary" begins
  // with the same letters as "Temp" and is still kept, so a plain text prefix test would fail
  // here.
  const Case cases[] = {
      {"missing keys", "{}", default_root, default_output},
      {"existing search folder, new output folder",
       R"({"root_dir": )" + logs + R"(, "out_dir": )" + quoted(dir / "new") + "}", dir / "logs",
       dir / "new"},
      {"deleted search folder", R"({"root_dir": )" + quoted(dir / "gone") + "}", default_root,
       default_output},
      {"blank values", R"({"root_dir": "   ", "out_dir": "\t "})", default_root, default_output},
      {"values that are not text", R"({"root_dir": 5, "out_dir": ["x"]})", default_root,
       default_output},
      {"output below TEMP in other letter case",
       R"({"out_dir": )" + quoted(dir / "TEMP" / "report") + "}", default_root,
       default_output},
      {"output equal to TEMP", R"({"out_dir": )" + quoted(dir / "Temp") + "}", default_root,
       default_output},
      {"output below TMP", R"({"out_dir": )" + quoted(dir / "Tmp" / "x") + "}", default_root,
       default_output},
      {"output below a _MEI folder", R"({"out_dir": )" + quoted(dir / "_MEI12345" / "out") + "}",
       default_root, default_output},
      {"output beside TEMP with a longer name",
       R"({"out_dir": )" + quoted(dir / "Temporary") + "}", default_root, dir / "Temporary"},
  };
  for (const Case& c : cases) {
    const WindowSettings settings = read(c.stored);
    EXPECT_EQ(settings.root_dir, c.root.string()) << c.label;
    EXPECT_EQ(settings.out_dir, c.out.string()) << c.label;
  }
}

TEST_F(Settings, IncludeSubfoldersFollowsTheTruthOfTheStoredValue) {
  // A missing key means true but a stored null means false, so the two must be told apart. Text
  // and lists count by being non-empty: "false" and [0] are both true.
  const std::pair<std::string_view, bool> cases[] = {
      {"{}", true},
      {R"({"include_subfolders": true})", true},
      {R"({"include_subfolders": false})", false},
      {R"({"include_subfolders": null})", false},
      {R"({"include_subfolders": 0})", false},
      {R"({"include_subfolders": 0.0})", false},
      {R"({"include_subfolders": ""})", false},
      {R"({"include_subfolders": []})", false},
      {R"({"include_subfolders": {}})", false},
      {R"({"include_subfolders": "false"})", true},
      {R"({"include_subfolders": 2})", true},
      {R"({"include_subfolders": [0]})", true},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(read(stored).include_subfolders, expected) << stored;
  }
}

TEST_F(Settings, ContainmentComparesWholeComponentsWithoutCase) {
  // The link needs a real target, since link/inner counts as inside real only once the link is
  // resolved.
  std::filesystem::create_directories(dir / "real" / "inner");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  struct Case {
    std::filesystem::path path;
    std::filesystem::path parent;
    bool inside;
  };
  // A folder is inside itself, ab is not inside a because whole components are compared, and
  // a/../b comes down to b, which lies outside a.
  const Case cases[] = {
      {dir / "a", dir / "a", true},
      {dir / "a" / "b" / "c", dir / "a", true},
      {dir / "A" / "b", dir / "a", true},
      {dir / "ab", dir / "a", false},
      {dir / "a", dir / "a" / "b", false},
      {dir / "link" / "inner", dir / "real", true},
      {dir / "a" / ".." / "b", dir / "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_is_inside(c.path, c.parent), c.inside) << c.path << " in " << c.parent;
  }
}

TEST_F(Settings, SettingsFileLiesBelowAppDataOrTheHomeFolder) {
  EXPECT_EQ(settings_file(), dir / "Roaming" / "Tovimar" / "Kessalo" / "settings.json");
  // With APPDATA gone, the path is built from the home folder instead, with AppData/Roaming added.
  ScopedEnv no_app_data("APPDATA", std::nullopt);
  ScopedEnv home(testing::home_variable(), (dir / "home").string());
  EXPECT_EQ(config_dir(), dir / "home" / "AppData" / "Roaming" / "Tovimar" / "Kessalo");
}

TEST_F(Settings, SavedFileIsIndentedUtf8EndingWithALineBreak) {
  WindowSettings window{.language = "en",
                        .root_dir = "/data/Jörg/NINA",
                        .out_dir = "C:\\Report \"neu\"",
                        .include_subfolders = false};
  save_settings(settings_payload(window));
  // The keys are expected in this order, not sorted, and ö stays as it is instead of becoming an
  // escape. Each backslash of out_dir is doubled in the file.
  const std::string lines[] = {"{", "  \"language\": \"en\",",
                               "  \"root_dir\": \"/data/Jörg/NINA\",",
                               "  \"out_dir\": \"C:\\\\Report \\\"neu\\\"\",",
                               "  \"include_subfolders\": false", "}"};
  std::string expected;
  // The closing brace gets a line break too, in the platform's own form.
  for (const std::string& line : lines) expected += line + std::string(platform::line_break());
  EXPECT_EQ(read_file(settings_file()), expected);
  EXPECT_EQ(load_settings(), settings_payload(window));
}

TEST_F(Settings, DamagedFilesGiveTheDefaults) {
  // The list and the text are valid JSON but not objects, and the byte 0xFF cannot occur in UTF-8.
  const std::pair<std::string_view, std::string_view> damaged[] = {
      {"list", R"(["de"])"},
      {"text", R"("de")"},
      {"not json", "language=en"},
      {"not utf-8", "{\"language\": \"\xff\"}"},
  };
  for (const auto& [label, bytes] : damaged) {
    write_file(settings_file(), bytes);
    EXPECT_EQ(load_settings(), Json::object()) << label;
  }
  // A missing file must give the same empty object as a damaged one.
  std::filesystem::remove(settings_file());
  EXPECT_EQ(load_settings(), Json::object());
}

TEST_F(Settings, EveryCutOffSettingsFileLoadsAsValidOrEmpty) {
  save_settings(settings_payload({.language = "en", .root_dir = "/ä/b", .out_dir = "/c"}));
  const std::string whole = read_file(settings_file());
  // The cuts run from an empty file to one that lacks just its last byte. They count bytes, so one
  // falls inside the two-byte ä.
  for (size_t length = 0; length < whole.size(); ++length) {
    write_file(settings_file(), whole.substr(0, length));
    const Json loaded = load_settings();
    // The payload has four keys, so one to three would mean that a partly read object was let
    // through. A cut that takes only from the final line break still leaves all four.
    const bool whole_object = loaded.size() == 4;
    EXPECT_TRUE(loaded.empty() || whole_object) << length;
  }
}

}  // namespace
}  // namespace kessalo
