// How the site shows and judges issue categories by the names reports
// store: display entries, severities and recommended checks.
#include "site/finding_info.h"

#include <string_view>

#include <gtest/gtest.h>

namespace kessalo {
namespace {
constexpr std::string_view kCamera = "Kamera nicht verbunden oder Belichtung fehlgeschlagen";
constexpr std::string_view kGuider = "PHD2/Guider nicht erreichbar";
// The device category as it reads after its UTF-8 was taken for
// Windows-1252 ("ä" as "Ã¤").
constexpr std::string_view kDeviceDoublyEncoded =
    "Ger\xC3\x83\xC2\xA4teprofil oder Filterrad-Konfiguration fehlerhaft";

const CategoryDisplay& general_display() { return *category_row(Category::general).display; }

TEST(FindingInfo, DisplayOfTheCategoryElseOfTheGeneralOne) {
  struct Case {
    std::string_view category;
    std::string_view css_class;
  };
  const Case cases[] = {
      {kCamera, "cat-camera"},
      {kDeviceDoublyEncoded, "cat-device"},
      {"Unbekannte Kategorie", "cat-general"},
      {"", "cat-general"},
      {"AstroColibri-Pfad fehlt", "cat-general"},  // known, without a display of its own
      {"Datenbankproblem", "cat-general"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_for_category(c.category).css_class, c.css_class)
        << "category: " << c.category;
  }
  const CategoryDisplay& general = display_for_category("Datenbankproblem");
  EXPECT_EQ(display_label(general, "de"), "Allgemein");
  EXPECT_EQ(display_label(general, "en"), "General");
  EXPECT_EQ(display_label(display_for_category(kGuider), "en"), "PHD2/guider");
  EXPECT_EQ(display_description(general, "fr"), general.description_de);
}

TEST(FindingInfo, SeverityOfTheCategoryElseMedium) {
  struct Case {
    std::string_view category;
    Severity severity;
  };
  const Case cases[] = {
      {"Datenbankproblem", Severity::high},  // no display of its own
      {"AstroColibri-Pfad fehlt", Severity::low},
      {"Kamera-Abfrage zu langsam", Severity::medium},
      {kDeviceDoublyEncoded, Severity::high},
      {"Alter Kategoriename", Severity::medium},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(severity_for_category(c.category), c.severity) << "category: " << c.category;
  }
  for (const CategoryRow& row : category_table()) {
    EXPECT_EQ(severity_for_category(row.name), row.severity) << row.name;
  }
  EXPECT_EQ(severity_label(Severity::high, "en"), "high");
  EXPECT_EQ(severity_label(Severity::low, "en"), "low");
  EXPECT_EQ(severity_label(Severity::medium, "de"), "mittel");
}

TEST(FindingInfo, DescriptionsAndRecommendedChecks) {
  const CategoryDisplay& general = general_display();
  const CategoryRow& database = category_row(Category::database);
  const CategoryRow& camera = category_row(Category::camera);
  // A category without a display of its own: general descriptions, but the
  // German check of its own row.
  EXPECT_EQ(category_description("Datenbankproblem", "de"), general.description_de);
  EXPECT_EQ(category_description("Datenbankproblem", "en"), general.description_en);
  EXPECT_EQ(action_for_category("Datenbankproblem", "de"), database.action);
  EXPECT_EQ(action_for_category("Datenbankproblem", "en"), general.description_en);

  EXPECT_EQ(action_for_category(kCamera, "de"), camera.action);
  EXPECT_EQ(action_for_category(kCamera, "en"), camera.display->description_en);
  EXPECT_EQ(action_for_category(kDeviceDoublyEncoded, "de"),
            category_row(Category::device_profile).action);
  // An unknown name: the description stands in for the check in German too.
  EXPECT_EQ(action_for_category("Alter Kategoriename", "de"), general.description_de);
}

}  // namespace
}  // namespace kessalo
