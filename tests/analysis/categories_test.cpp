#include "analysis/categories.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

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
    EXPECT_EQ(classify_issue(sample.text).name, sample.category) << sample.text;
  }
}

TEST(ClassifyIssue, EveryRuleIsHitBySomeSample) {
  std::set<std::string_view> hit;
  for (const Sample& sample : kSamples) hit.insert(classify_issue(sample.text).name);
  for (const CategoryRule& rule : category_rules()) {
    EXPECT_TRUE(hit.count(rule.name)) << "no sample for " << rule.name;
  }
}

TEST(CategoryRules, TableIsCompleteWithTheCatchAllLast) {
  ASSERT_EQ(category_rules().size(), 23u);
  std::set<std::string_view> names;
  for (const CategoryRule& rule : category_rules()) {
    EXPECT_FALSE(rule.name.empty());
    EXPECT_FALSE(rule.pattern.empty()) << rule.name;
    EXPECT_FALSE(rule.action.empty()) << rule.name;
    EXPECT_TRUE(rule.severity == "hoch" || rule.severity == "mittel" || rule.severity == "niedrig")
        << rule.name;
    names.insert(rule.name);
  }
  EXPECT_EQ(names.size(), 23u);
  EXPECT_EQ(category_rules().back().name, "Allgemeiner Fehler");
  EXPECT_EQ(category_rules().back().pattern, ".*");
}

}  // namespace
}  // namespace kessalo
