// The JSON text of the program's own files and the atomic replacement of a
// file.
#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/json_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

std::string json_text(const Json& value, const JsonStyle& style = {}) {
  std::string out;
  append_json(out, value, style);
  return out;
}

TEST(JsonText, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain / slash", R"("plain / slash")"},
      {"\"q\" \\", R"("\"q\" \\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"Grüße € 😀", "\"Grüße € 😀\""},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_text(Json(c.text)), c.expected) << c.text;
  }
}

TEST(JsonText, EscapesAtEveryPositionOfLongText) {
  // Text is searched in blocks, its rest as a last block overlapping the one
  // before; an escape may stand anywhere in a block, at its edges or in that
  // rest, in texts of every length. Bytes just outside the escaped ranges
  // (blank, DEL, "é") sit beside it.
  for (const char special : {'"', '\\', '\n', '\x1f', '\0'}) {
    for (size_t length = 1; length <= 41; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[(at + 7) % length] = at % 2 ? '\x7f' : ' ';
        text[at] = special;
        text += "\xC3\xA9";
        EXPECT_EQ(json_text(Json(text)), Json(text).dump()) << length << " " << at;
      }
    }
  }
}

TEST(JsonText, OneLineAndIndentedLayouts) {
  const Json value = Json::parse(R"({"a": [1, "x", true, null], "b": {}, "c": [], "d": {"e": -2}})");
  EXPECT_EQ(json_text(value), R"({"a": [1, "x", true, null], "b": {}, "c": [], "d": {"e": -2}})");
  EXPECT_EQ(json_text(value, {.indent = 2, .line_break = "\r\n"}),
            "{\r\n"
            "  \"a\": [\r\n"
            "    1,\r\n"
            "    \"x\",\r\n"
            "    true,\r\n"
            "    null\r\n"
            "  ],\r\n"
            "  \"b\": {},\r\n"
            "  \"c\": [],\r\n"
            "  \"d\": {\r\n"
            "    \"e\": -2\r\n"
            "  }\r\n"
            "}");
  // A caller writing the outer levels hands over inner values at their depth.
  std::string nested;
  append_json(nested, Json::parse(R"({"k": 1})"), {.indent = 2}, 2);
  EXPECT_EQ(nested, "{\n      \"k\": 1\n    }");
}

TEST(ReadJsonFile, DamagedOrMissingFilesAreAbsent) {
  testing::ScopedTempDir dir;
  EXPECT_FALSE(read_json_file(dir / "missing.json"));
  EXPECT_FALSE(read_json_file(dir.path()));
  const std::pair<std::string_view, std::string_view> damaged[] = {
      {"truncated", R"({"a": [1, )"},
      {"not json", "hello"},
      {"not utf-8", "[\"\xff\"]"},
      {"empty", ""},
  };
  for (const auto& [label, bytes] : damaged) {
    write_file(dir / "file.json", bytes);
    EXPECT_FALSE(read_json_file(dir / "file.json")) << label;
  }
  write_file(dir / "file.json", R"(["ä", 2])");
  EXPECT_EQ(read_json_file(dir / "file.json"), Json::parse(R"(["ä", 2])"));
}

TEST(ReplaceFile, WritesTheNewContentWhole) {
  testing::ScopedTempDir dir;
  write_file(dir / "data.txt", "old");
  replace_file(dir / "data.txt", [](std::ostream& out) { out << "new content"; });
  EXPECT_EQ(read_file(dir / "data.txt"), "new content");
  EXPECT_EQ(testing::files_below(dir.path()), std::vector<std::string>{"data.txt"});
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldFileAndNamesThePath) {
  testing::ScopedTempDir dir;
  write_file(dir / "data.txt", "old");
  try {
    replace_file(dir / "data.txt", [](std::ostream& out) {
      out << "half";
      out.setstate(std::ios::badbit);
    });
    FAIL() << "no failure reported";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_EQ(error.path1(), dir / "data.txt");
    EXPECT_NE(std::string(error.what()).find("write"), std::string::npos) << error.what();
  }
  EXPECT_EQ(read_file(dir / "data.txt"), "old");
  EXPECT_EQ(testing::files_below(dir.path()), std::vector<std::string>{"data.txt"});

  EXPECT_THROW(replace_file(dir / "data.txt",
                            [](std::ostream&) { throw std::runtime_error("writer failed"); }),
               std::runtime_error);
  EXPECT_EQ(read_file(dir / "data.txt"), "old");
  EXPECT_EQ(testing::files_below(dir.path()), std::vector<std::string>{"data.txt"});
}

// A link planted beside the target under the name a temporary file once had
// would make the write land outside the folder; the temporary file gets a
// fresh name and is only ever created new.
TEST(ReplaceFile, NeverWritesThroughALinkOrFileBesideTheTarget) {
  testing::ScopedTempDir dir;
  write_file(dir / "outside/secret.txt", "keep");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink(dir / "outside/secret.txt", dir / "out/data.txt.tmp");
  write_file(dir / "out/data.txt.0123456789abcdef.tmp", "someone's");
  for (int run = 0; run < 3; ++run) {
    replace_file(dir / "out/data.txt", [run](std::ostream& out) { out << "run " << run; });
    EXPECT_EQ(read_file(dir / "out/data.txt"), "run " + std::to_string(run));
  }
  EXPECT_EQ(read_file(dir / "outside/secret.txt"), "keep");
  EXPECT_EQ(read_file(dir / "out/data.txt.0123456789abcdef.tmp"), "someone's");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/data.txt.tmp"));
  EXPECT_EQ(testing::files_below(dir / "out").size(), 3u);
}

TEST(ReplaceFile, TellsItsTemporaryFilesByName) {
  const std::pair<std::string_view, bool> cases[] = {
      {"index.html.0123456789abcdef.tmp", true},
      {".0123456789abcdef.tmp", true},
      {"index.html.tmp", false},
      {"index.html.0123456789ABCDEF.tmp", false},
      {"index.html.0123456789abcde.tmp", false},
      {"index.html-0123456789abcdef.tmp", false},
      {"index.html.0123456789abcdef", false},
  };
  for (const auto& [name, temporary] : cases) {
    EXPECT_EQ(is_temporary_file_name(name), temporary) << name;
  }
}

TEST(ReplaceFile, AMissingFolderIsReportedWithThePath) {
  testing::ScopedTempDir dir;
  try {
    replace_file(dir / "missing" / "data.txt", [](std::ostream& out) { out << "x"; });
    FAIL() << "no failure reported";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_EQ(error.path1(), dir / "missing" / "data.txt");
    EXPECT_NE(std::string(error.what()).find("open for writing"), std::string::npos)
        << error.what();
  }
}

// Longer than the writer's buffer, so that a difference can fall beyond it.
std::string long_page() {
  std::string content;
  for (int i = 0; content.size() < 700000; ++i) content += "row " + std::to_string(i) + "\n";
  return content;
}

// Hands the text on in two pieces, as page writers do.
std::function<void(std::ostream&)> writing(std::string text) {
  return [text = std::move(text)](std::ostream& out) {
    out.write(text.data(), static_cast<std::streamsize>(text.size() / 3));
    out.write(text.data() + text.size() / 3,
              static_cast<std::streamsize>(text.size() - text.size() / 3));
  };
}

// A run over an unchanged folder rewrites nothing: a target that already
// holds exactly the new content keeps its file, time included. Any
// difference, at the start, in the middle or in length, replaces it whole.
TEST(ReplaceFile, LeavesAFileAloneThatAlreadyHoldsTheContent) {
  testing::ScopedTempDir dir;
  const auto target = dir / "page.html";
  const std::string content = long_page();
  write_file(target, content);
  const auto written_at = std::filesystem::last_write_time(target) - std::chrono::hours(1);
  std::filesystem::last_write_time(target, written_at);
  EXPECT_FALSE(replace_file(target, writing(content)));
  EXPECT_EQ(std::filesystem::last_write_time(target), written_at) << "not rewritten";
  EXPECT_EQ(testing::files_below(dir.path()), std::vector<std::string>{"page.html"});

  std::string changed_late = content;
  changed_late[600000] = '#';
  const std::string cases[] = {"x" + content.substr(1), changed_late,
                               content.substr(0, content.size() - 1), content + "more", ""};
  for (const std::string& next : cases) {
    write_file(target, content);
    EXPECT_TRUE(replace_file(target, writing(next))) << next.size();
    EXPECT_TRUE(read_file(target) == next) << next.size();
    EXPECT_EQ(testing::files_below(dir.path()), std::vector<std::string>{"page.html"});
  }
}

// A link in the target's place is replaced whatever it leads to, even to a
// file with the same content.
TEST(ReplaceFile, ReplacesALinkInTheTargetsPlace) {
  testing::ScopedTempDir dir;
  const auto target = dir / "page.html";
  const std::string content = long_page();
  write_file(dir / "elsewhere.html", content);
  std::filesystem::create_symlink(dir / "elsewhere.html", target);
  EXPECT_TRUE(replace_file(target, writing(content)));
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  EXPECT_EQ(read_file(target), content);
}

}  // namespace
}  // namespace kessalo
