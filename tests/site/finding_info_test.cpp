// Display entries, rules, severities and recommended checks of the issue
// categories.
#include "site/finding_info.h"

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "analysis/categories.h"
#include "base/text.h"

namespace kessalo {
namespace {
constexpr std::string_view kGeneral = "Allgemeiner Fehler";
constexpr std::string_view kCamera = "Kamera nicht verbunden oder Belichtung fehlgeschlagen";
constexpr std::string_view kDevice = "Geräteprofil oder Filterrad-Konfiguration fehlerhaft";
constexpr std::string_view kGuider = "PHD2/Guider nicht erreichbar";
// The device category as it reads after its UTF-8 was taken for
// Windows-1252 ("ä" as "Ã¤").
constexpr std::string_view kDeviceDoublyEncoded =
    "Ger\xC3\x83\xC2\xA4teprofil oder Filterrad-Konfiguration fehlerhaft";

constexpr std::string_view kCategoriesWithoutEntry[] = {
    "AstroColibri-Pfad fehlt",
    "Filterliste zu lang oder inkonsistent",
    "Abgebrochene Belichtungen oder NightSummary-Folgefehler",
    "Zugriffsproblem",
    "Datenbankproblem",
};

const CategoryRule& rule_named(std::string_view name) {
  for (const CategoryRule& rule : category_rules()) {
    if (rule.name == name) return rule;
  }
  throw std::logic_error("no rule named " + std::string(name));
}

// --- Display entries -------------------------------------------------------

TEST(FindingInfo, TableIsCompleteInOrderAndNamedAfterRules) {
  const std::vector<std::string_view> expected_classes = {
      "cat-camera", "cat-device", "cat-profile",   "cat-platesolve", "cat-sequence",
      "cat-focus",  "cat-cooling", "cat-camera-poll", "cat-guider",  "cat-sync",
      "cat-slew",   "cat-flat",   "cat-scheduler", "cat-plugin",     "cat-ui",
      "cat-path",   "cat-memory", "cat-general"};
  std::vector<std::string_view> classes;
  std::set<std::string_view> names;
  for (const FindingInfo& info : FINDING_INFO) {
    for (std::string_view cell : {info.category, info.css_class, info.label_de, info.label_en,
                                  info.description_de, info.description_en}) {
      EXPECT_FALSE(cell.empty()) << "entry: " << info.category;
    }
    // The lookups compare repaired names, which holds only when the stored
    // names need no repair.
    EXPECT_EQ(clean_text(info.category), info.category);
    EXPECT_NE(rule_for_category(info.category), nullptr) << "entry: " << info.category;
    names.insert(info.category);
    classes.push_back(info.css_class);
  }
  EXPECT_EQ(classes, expected_classes);
  EXPECT_EQ(names.size(), FINDING_INFO.size());
  EXPECT_EQ(FINDING_INFO.back().category, kGeneral);
  for (const CategoryRule& rule : category_rules()) {
    EXPECT_EQ(clean_text(rule.name), rule.name);
  }
}

TEST(FindingInfo, LooksUpExactRepairedOrGeneralEntry) {
  struct Case {
    std::string_view category;
    std::string_view css_class;
  };
  const Case cases[] = {
      {kCamera, "cat-camera"},
      {kDevice, "cat-device"},
      {kDeviceDoublyEncoded, "cat-device"},
      {"Unbekannte Kategorie", "cat-general"},
      {"", "cat-general"},
      {kCategoriesWithoutEntry[0], "cat-general"},
      {kCategoriesWithoutEntry[4], "cat-general"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finding_info_for(c.category).css_class, c.css_class) << "category: " << c.category;
  }
  const FindingInfo& general = finding_info_for("Datenbankproblem");
  EXPECT_EQ(finding_label(general, "de"), "Allgemein");
  EXPECT_EQ(finding_label(general, "en"), "General");
  EXPECT_EQ(finding_label(finding_info_for(kGuider), "en"), "PHD2/guider");
}

TEST(FindingInfo, RuleLookupRepairsNamesAndCanFindNothing) {
  EXPECT_EQ(rule_for_category(kDevice), &rule_named(kDevice));
  EXPECT_EQ(rule_for_category(kDeviceDoublyEncoded), &rule_named(kDevice));
  EXPECT_EQ(rule_for_category("Datenbankproblem"), &rule_named("Datenbankproblem"));
  EXPECT_EQ(rule_for_category("Alter Kategoriename"), nullptr);
  EXPECT_EQ(rule_for_category(""), nullptr);
}

TEST(FindingInfo, SeverityComesFromTheRuleElseTheGeneralEntry) {
  struct Case {
    std::string_view category;
    std::string_view severity;
  };
  const Case cases[] = {
      {"Datenbankproblem", "hoch"},          // no entry of its own, rule says high
      {"AstroColibri-Pfad fehlt", "niedrig"},
      {"Kamera-Abfrage zu langsam", "mittel"},
      {kDeviceDoublyEncoded, "hoch"},
      {"Alter Kategoriename", "mittel"},      // no rule: general entry
  };
  for (const Case& c : cases) {
    EXPECT_EQ(severity_for_category(c.category), c.severity) << "category: " << c.category;
  }
  for (const CategoryRule& rule : category_rules()) {
    EXPECT_EQ(severity_for_category(rule.name), rule.severity) << "rule: " << rule.name;
  }
}

TEST(FindingInfo, SeverityLabels) {
  struct Case {
    std::string_view severity;
    std::string_view lang;
    std::string_view label;
  };
  const Case cases[] = {
      {"hoch", "en", "high"}, {"mittel", "en", "medium"}, {"niedrig", "en", "low"},
      {"ok", "en", "ok"},     {"hoch", "de", "hoch"},     {"ok", "de", "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(severity_label(c.severity, c.lang), c.label)
        << "severity: " << c.severity << ", lang: " << c.lang;
  }
}

TEST(FindingInfo, DescriptionsAndRecommendedChecks) {
  const FindingInfo& general = FINDING_INFO.back();
  const FindingInfo& camera = FINDING_INFO.front();
  // A category without its own entry: general descriptions, but the German
  // check of its own rule.
  EXPECT_EQ(category_description("Datenbankproblem", "de"), general.description_de);
  EXPECT_EQ(category_description("Datenbankproblem", "en"), general.description_en);
  EXPECT_EQ(action_for_category("Datenbankproblem", "de"), rule_named("Datenbankproblem").action);
  EXPECT_EQ(action_for_category("Datenbankproblem", "en"), general.description_en);

  EXPECT_EQ(action_for_category(kCamera, "de"), rule_named(kCamera).action);
  EXPECT_EQ(action_for_category(kCamera, "en"), camera.description_en);
  EXPECT_EQ(action_for_category(kDeviceDoublyEncoded, "de"), rule_named(kDevice).action);
  // No rule at all: the description stands in for the check in German too.
  EXPECT_EQ(action_for_category("Alter Kategoriename", "de"), general.description_de);
}

// --- Dates, identifiers, order ---------------------------------------------

}  // namespace
}  // namespace kessalo
