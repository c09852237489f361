#include "site/finding_info.h"

#include <algorithm>

#include "analysis/categories.h"
#include "base/text.h"

namespace kessalo {

// Five rule categories ("AstroColibri-Pfad fehlt", "Filterliste zu lang oder
// inkonsistent", "Abgebrochene Belichtungen oder NightSummary-Folgefehler",
// "Zugriffsproblem", "Datenbankproblem") have no entry and are shown through
// the general entry; their severity and German check still come from their
// rules.
constexpr std::array<FindingInfo, 18> FINDING_INFO{{
    {"Kamera nicht verbunden oder Belichtung fehlgeschlagen", "cat-camera",
     "Kamera/Belichtung", "Camera/exposure",
     "Die Kamera war nicht verbunden oder eine Belichtung ist fehlgeschlagen. Prüfen: "
     "Kamera verbinden, USB/Treiber und gespeicherte Kamera im NINA-Profil.",
     "The camera was not connected or an exposure failed. Check camera connection, "
     "USB/driver and the stored camera in the NINA profile."},
    {"Geräteprofil oder Filterrad-Konfiguration fehlerhaft", "cat-device",
     "Geräteprofil/Filterrad", "Device profile/filter wheel",
     "Ein erwartetes Gerät oder Filterrad ist nicht sauber im Profil hinterlegt oder nicht "
     "verbunden. Prüfen: Geräte-IDs, Filterrad und Filterplätze.",
     "An expected device or filter wheel is not properly stored in the profile or not "
     "connected. Check device IDs, filter wheel and slots."},
    {"NINA-Profil beschädigt oder unvollständig", "cat-profile",
     "Profil beschädigt", "Profile damaged",
     "NINA konnte das Profil oder dessen Backup nicht als XML laden. Prüfen: Profil aus "
     "älterer Sicherung wiederherstellen oder neu anlegen.",
     "NINA could not load the profile or its backup as XML. Restore an older backup or "
     "create a new profile."},
    {"Platesolving fehlgeschlagen", "cat-platesolve",
     "Platesolve", "Plate solving",
     "ASTAP/NINA konnte ein Bild nicht lösen. Prüfen: Fokus, Belichtung, Katalogpfad, "
     "Brennweite, Pixelgröße und Zielkoordinaten.",
     "ASTAP/NINA could not solve an image. Check focus, exposure, catalog path, focal "
     "length, pixel size and target coordinates."},
    {"Sequenzschritt fehlgeschlagen", "cat-sequence",
     "Sequenz", "Sequence",
     "Ein Sequenzschritt ist fehlgeschlagen. Die eigentliche Ursache steht meist kurz davor"
     " im selben Log.",
     "A sequence step failed. The underlying cause is usually a few lines earlier in the "
     "same log."},
    {"Autofokus nicht abgeschlossen", "cat-focus",
     "Autofokus", "Autofocus",
     "Der Autofokus ist in einen Timeout gelaufen oder fehlgeschlagen. Prüfen: Fokussierer,"
     " Sternfeld, Schrittweite und HFR-Erkennung.",
     "Autofocus timed out or failed. Check focuser movement, star field, step size and HFR "
     "detection."},
    {"Kamerakühlung erreicht Zieltemperatur nicht", "cat-cooling",
     "Kühlung", "Cooling",
     "Die Kamera erreicht die Solltemperatur nicht rechtzeitig. Prüfen: Kühlleistung, "
     "Umgebungstemperatur und Netzteil.",
     "The camera did not reach target temperature in time. Check cooling power, ambient "
     "temperature and power supply."},
    {"Kamera-Abfrage zu langsam", "cat-camera-poll",
     "Kamera langsam", "Slow camera polling",
     "Kamera-Statusabfragen dauern zu lange. Prüfen: USB, Hub, Treiber, Stromversorgung und"
     " Systemlast.",
     "Camera status polling takes too long. Check USB, hub, drivers, power and system load."},
    {"PHD2/Guider nicht erreichbar", "cat-guider",
     "PHD2/Guider", "PHD2/guider",
     "PHD2 war nicht über den erwarteten lokalen Server erreichbar. Prüfen: PHD2 starten, "
     "Server/Port 4400 aktivieren.",
     "PHD2 was not reachable through the expected local server. Start PHD2 and enable the "
     "server/port 4400."},
    {"Teleskop-Sync fehlgeschlagen", "cat-sync",
     "Teleskop-Sync", "Telescope sync",
     "Der Montierungs-Sync wurde nicht angenommen, NINA kompensiert teils per Offset. "
     "Prüfen: ASCOM-Treiber und Montierungsmodus.",
     "Mount sync was not accepted, NINA may compensate with offsets. Check ASCOM driver and"
     " mount mode."},
    {"Slew- oder SafetyMonitor-Abfrage verzögert", "cat-slew",
     "Slew/Safety", "Slew/safety",
     "Slew- oder SafetyMonitor-Abfragen melden Verzögerungen. Prüfen: "
     "Montierungs-/SafetyMonitor-Treiber und Sequenz-Timing.",
     "Slew or safety monitor polling reported delays. Check mount/safety monitor drivers "
     "and sequence timing."},
    {"Skyflat-Korrektur außerhalb Toleranz", "cat-flat",
     "Skyflats", "Sky flats",
     "Die Flat-Automatik findet keine stabile Belichtungszeit. Prüfen: Ziel-ADU, "
     "Dämmerungsfenster und Wiederholungen.",
     "Flat automation cannot find a stable exposure time. Check target ADU, twilight window"
     " and retries."},
    {"Target Scheduler Debug/Status", "cat-scheduler",
     "Scheduler", "Scheduler",
     "Target Scheduler meldet Status oder Debug. Nur kritisch, wenn zusätzlich Datenbank- "
     "oder Sequenzfehler auftreten.",
     "Target Scheduler writes status or debug messages. Critical only when database or "
     "sequence failures also appear."},
    {"Dither Statistics Plugin UI-Thread-Fehler", "cat-plugin",
     "Plugin", "Plugin",
     "Das Dither-Statistics-Plugin liest UI-Daten im falschen Thread. Meist nicht "
     "aufnahmekritisch.",
     "The Dither Statistics plugin reads UI data on the wrong thread. Usually not imaging-"
     "critical."},
    {"SequencerNavigation nicht verfügbar", "cat-ui",
     "SequencerNavigation", "Sequencer navigation",
     "Sequencer-Zustand war beim Abfragen noch nicht verfügbar. Meist Start-/UI-Warnung.",
     "Sequencer state was not available when queried. Usually a startup/UI warning."},
    {"Pfad oder Datei fehlt", "cat-path",
     "Pfad/Datei fehlt", "Path/file missing",
     "Ein erwarteter Pfad oder eine Datei fehlt. Prüfen: genannten Pfad, Plugin-Cache oder "
     "Katalogpfad.",
     "An expected path or file is missing. Check the named path, plugin cache or catalog "
     "path."},
    {"Speicherproblem", "cat-memory",
     "Speicher", "Memory",
     "Ein Speicherlimit wurde erreicht. Prüfen: RAM, Log-Level, Plugins und lange "
     "Sequenzen.",
     "A memory limit was hit. Check RAM, log level, plugins and long sequences."},
    {"Allgemeiner Fehler", "cat-general",
     "Allgemein", "General",
     "Fehler oder Warnung ohne spezifische Gruppe. Im Kontext der vorherigen und folgenden "
     "Zeilen prüfen.",
     "Error or warning without a specific group. Check surrounding log lines."},
}};

namespace {

struct SeverityWords {
  std::string_view de;
  std::string_view en;
};

constexpr std::array<SeverityWords, 3> kSeverities{{
    {"hoch", "high"},
    {"mittel", "medium"},
    {"niedrig", "low"},
}};

// Classes whose categories stop an imaging night; they decide the severity
// of a name whose rule is missing or carries no valid severity.
constexpr std::array<std::string_view, 6> kHighSeverityClasses{
    "cat-focus",    "cat-camera",   "cat-device",
    "cat-profile",  "cat-sequence", "cat-platesolve",
};

bool is_english(std::string_view lang) { return lang == "en"; }

}  // namespace

const FindingInfo& finding_info_for(std::string_view category) {
  const auto has_name = [](std::string_view name) {
    return [name](const FindingInfo& info) { return info.category == name; };
  };
  auto found = std::find_if(FINDING_INFO.begin(), FINDING_INFO.end(), has_name(category));
  if (found != FINDING_INFO.end()) return *found;
  // The entry names are stored repaired (a test guards that), so comparing
  // with the repaired category is comparing both sides repaired.
  const std::string repaired = clean_text(category);
  found = std::find_if(FINDING_INFO.begin(), FINDING_INFO.end(), has_name(repaired));
  return found != FINDING_INFO.end() ? *found : FINDING_INFO.back();
}

std::string_view finding_label(const FindingInfo& info, std::string_view lang) {
  return is_english(lang) ? info.label_en : info.label_de;
}

std::string_view finding_description(const FindingInfo& info, std::string_view lang) {
  return is_english(lang) ? info.description_en : info.description_de;
}

const CategoryRule* rule_for_category(std::string_view category) {
  // Rule names are stored repaired as well.
  const std::string repaired = clean_text(category);
  for (const CategoryRule& rule : category_rules()) {
    if (rule.name == repaired) return &rule;
  }
  return nullptr;
}

std::string_view severity_for_category(std::string_view category) {
  if (const CategoryRule* rule = rule_for_category(category)) {
    const std::string severity = to_lower(clean_text(rule->severity));
    for (const SeverityWords& words : kSeverities) {
      if (words.de == severity) return words.de;
    }
  }
  const std::string_view css_class = finding_info_for(category).css_class;
  const bool high = std::find(kHighSeverityClasses.begin(), kHighSeverityClasses.end(),
                              css_class) != kHighSeverityClasses.end();
  return high ? "hoch" : "mittel";
}

std::string severity_label(std::string_view severity, std::string_view lang) {
  if (is_english(lang)) {
    for (const SeverityWords& words : kSeverities) {
      if (words.de == severity) return std::string(words.en);
    }
  }
  return std::string(severity);
}

std::string_view category_description(std::string_view category, std::string_view lang) {
  return finding_description(finding_info_for(category), lang);
}

std::string action_for_category(std::string_view category, std::string_view lang) {
  if (!is_english(lang)) {
    if (const CategoryRule* rule = rule_for_category(category)) return clean_text(rule->action);
  }
  return std::string(category_description(category, lang));
}

}  // namespace kessalo
