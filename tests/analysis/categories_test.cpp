/*
 * Holds classify_issue to a list of sample records and checks the table of categories behind it.
 * The sample list drives two tests: one compares the category found for each text with the
 * expected name, the other collects the names found and looks for table rows that none of them
 * reached, so a new rule needs a new sample here. The remaining tests read the table directly: its
 * completeness and order, its optional display and status parts, and the lookups by enumerator and
 * by name. The severity words are checked on their own at the end. The tests share constant data
 * alone and can run in any order.
 */
#include "analysis/categories.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

namespace kessalo {
namespace {

// Both members are views of string literals, which is what lets the list be constexpr. The
// category is compared with the row's German name byte for byte, so renaming a category means
// changing its samples too.
struct Sample {
  std::string_view text;  // level, source, member and message joined by blanks
  std::string_view category;
};

// Short excerpts of problem records, each with the category it must land in
// under first-match order. Together they hit every rule.
constexpr Sample kSamples[] = {
    {"ERROR Profile.cs Load Profile failed to load", "NINA-Profil beschädigt oder unvollständig"},
    {"ERROR ProfileService.cs Load Unexpected end of file while parsing",
     "NINA-Profil beschädigt oder unvollständig"},
    {"WARNING AstroColibri.cs Run Events folder missing", "AstroColibri-Pfad fehlt"},
    {"ERROR IO.cs Read DirectoryNotFoundException: C:\\x", "AstroColibri-Pfad fehlt"},
    {"ERROR PHD2Guider.cs Connect No connection could be made because it was refused",
     "PHD2/Guider nicht erreichbar"},
    {"WARNING Guider.cs Run PHD2 not found", "PHD2/Guider nicht erreichbar"},
    {"INFO ASTAP.cs Solve PLATE SOLVE FAILED", "Platesolving fehlgeschlagen"},
    {"ERROR Center.cs Execute Category: Telescope, Item: Center failed",
     "Platesolving fehlgeschlagen"},
    {"ERROR Camera.cs Capture Camera not connected",
     "Kamera nicht verbunden oder Belichtung fehlgeschlagen"},
    {"ERROR TakeExposure.cs ProcessImageData ",
     "Kamera nicht verbunden oder Belichtung fehlgeschlagen"},
    {"ERROR Equipment.cs Connect Selected device id: No_Device",
     "Geräteprofil oder Filterrad-Konfiguration fehlerhaft"},
    {"WARNING FW.cs Init Filter Wheel reports Too many filters defined",
     "Geräteprofil oder Filterrad-Konfiguration fehlerhaft"},
    {"WARNING Profile.cs Init Too many filters defined", "Filterliste zu lang oder inkonsistent"},
    {"ERROR AF.cs Run AutoFocus timed out", "Autofokus nicht abgeschlossen"},
    {"WARNING Flats.cs Run Skyflat correction did not work", "Skyflat-Korrektur außerhalb Toleranz"},
    {"WARNING Mount.cs Slew prior slew is still in progress",
     "Slew- oder SafetyMonitor-Abfrage verzögert"},
    {"WARNING Cooler.cs Run Could not reach target temperature",
     "Kamerakühlung erreicht Zieltemperatur nicht"},
    {"ERROR Mount.cs Sync FAILED - Syncing scope", "Teleskop-Sync fehlgeschlagen"},
    {"ERROR Seq.cs Run Instruction Wait failed", "Sequenzschritt fehlgeschlagen"},
    {"ERROR Seq.cs Run SequenceEntityFailedException", "Sequenzschritt fehlgeschlagen"},
    {"WARNING Summary.cs Run 3 exposure(s) were aborted",
     "Abgebrochene Belichtungen oder NightSummary-Folgefehler"},
    {"WARNING Cam.cs Poll Camera value update cycle took longer than expected",
     "Kamera-Abfrage zu langsam"},
    {"ERROR Plugin.cs Run different thread owns it",
     "Dither Statistics Plugin UI-Thread-Fehler"},
    {"WARNING Nav.cs Get Can't get running items", "SequencerNavigation nicht verfügbar"},
    {"INFO TSLogger.cs Run Scheduler failed to pick target", "Target Scheduler Debug/Status"},
    {"ERROR Catalog.cs Load Could not find star catalog", "Pfad oder Datei fehlt"},
    {"ERROR IO.cs Open FileNotFoundException", "Pfad oder Datei fehlt"},
    {"ERROR IO.cs Open UnauthorizedAccessException", "Zugriffsproblem"},
    {"ERROR IO.cs Open Access to the path is denied", "Zugriffsproblem"},
    {"ERROR SQLite.cs Query nothing about storage", "Datenbankproblem"},
    {"ERROR Db.cs Save database is locked", "Datenbankproblem"},
    {"FATAL App.cs Run OutOfMemoryException", "Speicherproblem"},
    {"ERROR App.cs Run something odd", "Allgemeiner Fehler"},
    {"ERROR   ", "Allgemeiner Fehler"},
    // Order matters: earlier rules win over later ones that also match.
    {"ERROR Cleanup.cs Run DirectoryNotFoundException not found", "AstroColibri-Pfad fehlt"},
    {"ERROR PHD2.cs Run Plate solve failed", "PHD2/Guider nicht erreichbar"},
    {"INFO Scheduler.cs Run file not found", "Target Scheduler Debug/Status"},
    {"ERROR Instructionfailed", "Allgemeiner Fehler"},
};

TEST(ClassifyIssue, SamplesLandInTheirCategories) {
  for (const Sample& sample : kSamples) {
    // EXPECT lets the loop go on after a mismatch, so one run lists all samples that a changed
    // rule has moved to another category.
    EXPECT_EQ(classify_issue(sample.text).name, sample.category) << sample.text;
  }
}

TEST(ClassifyIssue, EveryRuleIsHitBySomeSample) {
  std::set<std::string_view> hit;
  // Collects what classify_issue returns rather than the expected names, so a rule counts as
  // covered just when a sample really reaches it past the rules before it.
  for (const Sample& sample : kSamples) hit.insert(classify_issue(sample.text).name);
  for (const CategoryRow& row : category_table()) {
    EXPECT_TRUE(hit.count(row.name)) << "no sample for " << row.name;
  }
}

TEST(CategoryTable, OneCompleteRowPerCategoryWithTheCatchAllLast) {
  std::set<std::string_view> names;
  std::set<std::string_view> display_classes;
  std::vector<std::string_view> without_display;
  for (size_t i = 0; i < category_table().size(); ++i) {
    const CategoryRow& row = category_table()[i];
    // Comparing addresses asks for the table's own row, not an equal copy. It also rules out two
    // rows with the same category, since the lookup can give back one address per category.
    EXPECT_EQ(&category_row(row.category), &row);
    EXPECT_FALSE(row.pattern.empty()) << row.name;
    // Lookups compare repaired names, which holds only when the names and
    // texts in the table need no repair.
    for (std::string_view text : {row.name, row.action}) {
      // Checked apart from the repair below, because an empty text could pass that comparison
      // unnoticed.
      EXPECT_FALSE(text.empty()) << row.name;
      EXPECT_EQ(clean_text(text), text);
    }
    names.insert(row.name);
    // The display part is optional. A row without it is noted in table order and left before the
    // code below dereferences the part.
    if (!row.display) {
      without_display.push_back(row.name);
      continue;
    }
    for (std::string_view text : {row.display->css_class, row.display->label_de,
                                  row.display->label_en, row.display->description_de,
                                  row.display->description_en}) {
      EXPECT_FALSE(text.empty()) << row.name;
    }
    display_classes.insert(row.display->css_class);
  }
  // The set drops repeats, so two rows of the same name would leave it one short of the number of
  // categories.
  EXPECT_EQ(names.size(), CATEGORY_COUNT);
  // The samples name 23 categories and five rows have no display part, which leaves 18. Reaching
  // 18 distinct classes therefore means that no two displayed categories share a CSS class.
  EXPECT_EQ(display_classes.size(), 18u);
  const std::vector<std::string_view> expected_without_display = {
      "AstroColibri-Pfad fehlt", "Filterliste zu lang oder inkonsistent",
      "Abgebrochene Belichtungen oder NightSummary-Folgefehler", "Zugriffsproblem",
      "Datenbankproblem"};
  // Vectors compare by position, so this fixes the order of these rows in the table as well as
  // which rows they are.
  EXPECT_EQ(without_display, expected_without_display);
  // The first matching rule wins and ".*" matches even a text no other rule knows, so a rule
  // placed after this row would never be reached.
  const CategoryRow& general = category_table().back();
  EXPECT_EQ(general.category, Category::general);
  EXPECT_EQ(general.name, "Allgemeiner Fehler");
  EXPECT_EQ(general.pattern, ".*");
  // ASSERT ends the test here when the part is missing, because the next line dereferences it.
  ASSERT_TRUE(general.display);
  EXPECT_EQ(general.display->css_class, "cat-general");
}

TEST(CategoryTable, StatusPartsAndTheirRanks) {
  std::vector<std::pair<Category, int>> ranks;
  for (const CategoryRow& row : category_table()) {
    // Rows without a status part are skipped, and the pairs come out in table order, not by rank:
    // 1, 4, 2, 3, 4.
    if (row.status) ranks.emplace_back(row.category, row.status->rank);
  }
  const std::vector<std::pair<Category, int>> expected = {
      {Category::profile, 1},       {Category::plate_solving, 4}, {Category::camera, 2},
      {Category::device_profile, 3}, {Category::sequence_step, 4}};
  EXPECT_EQ(ranks, expected);
  // Plate solving and sequence steps share rank 4, so they must share the status word too;
  // changing one of them alone breaks the pair.
  EXPECT_EQ(category_row(Category::plate_solving).status->word,
            category_row(Category::sequence_step).status->word);
}

TEST(CategoryTable, NamesAreFoundExactlyOrRepaired) {
  EXPECT_EQ(category_named("Datenbankproblem"), &category_row(Category::database));
  // The device category as it reads after its UTF-8 was taken for
  // Windows-1252 ("ä" as "Ã¤").
  EXPECT_EQ(category_named("Ger\xC3\x83\xC2\xA4teprofil oder Filterrad-Konfiguration fehlerhaft"),
            &category_row(Category::device_profile));
  // An unknown name gives nullptr and not the catch-all row, so a caller has to check the result
  // before using it. The empty name is treated the same way.
  EXPECT_EQ(category_named("Alter Kategoriename"), nullptr);
  EXPECT_EQ(category_named(""), nullptr);
}

TEST(Severities, WordsWeightsAndClasses) {
  EXPECT_EQ(severity_row(Severity::high).de, "hoch");
  EXPECT_EQ(severity_row(Severity::medium).en, "medium");
  EXPECT_EQ(severity_row(Severity::low).weight, 1);
  // The CSS class of a severity is its German word, so changing that word in the table changes the
  // class that style rules have to match.
  for (const SeverityRow& row : SEVERITIES) EXPECT_EQ(row.css_class, row.de);
}

}  // namespace
}  // namespace kessalo
