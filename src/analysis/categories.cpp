#include "analysis/categories.h"

#include <array>
#include <memory>
#include <vector>

#include "base/regex.h"

namespace kessalo {

namespace {

constexpr std::array<CategoryRule, 23> kCategoryRules{{
    {"NINA-Profil beschädigt oder unvollständig",
     "Profile failed to load|Profile restore from backup failed|Unexpected end of file",
     "Profil aus einer älteren Sicherung wiederherstellen oder in NINA ein neues Profil "
     "anlegen und Gerätepfade neu prüfen.",
     "hoch"},
    {"AstroColibri-Pfad fehlt", "AstroColibri|DirectoryCleanup|DirectoryNotFoundException",
     "AstroColibri einmal sauber starten oder den erwarteten Ordner anlegen: "
     "AppData\\Local\\AstroColibri\\Events\\JSON.",
     "niedrig"},
    {"PHD2/Guider nicht erreichbar",
     "PHD2Client.*Connection failed|No connection could be made|PHD2",
     "PHD2 vor Guiding/Dithering starten und prüfen, ob der PHD2-Server/Port 4400 aktiv und "
     "nicht blockiert ist.",
     "mittel"},
    {"Platesolving fehlgeschlagen",
     "ASTAP - Plate solve failed|Platesolve failed|Plate solve failed|Calculation failed to "
     "platesolve|Slew and center failed|Calculate Roi Position|Category: Telescope, Item: "
     "Center|Item: Center, Coordinates",
     "Fokus, Belichtung, Bildfeld/Focal-Length, Pixelgröße, ASTAP-Katalogpfad und "
     "Zielkoordinaten prüfen; danach Center/ROI erneut testen.",
     "hoch"},
    {"Kamera nicht verbunden oder Belichtung fehlgeschlagen",
     "Camera not connected|Failed validation: Category: Camera|TakeExposure|Take Exposure "
     "failed|Exposure failed|StartExposure|Camera.*not connected",
     "Kamera vor Sequenzstart verbinden, QHY/ASI-Treiber und USB-Verbindung prüfen und im "
     "NINA-Profil die richtige Kamera speichern.",
     "hoch"},
    {"Geräteprofil oder Filterrad-Konfiguration fehlerhaft",
     "Selected device id: No_Device|There is no device id stored|ConnectEquipment|Filter "
     "Wheel|SwitchFilter|Switch Filter|Focuser.*No_Device|Rotator.*No_Device",
     "NINA-Profil öffnen, gespeicherte Geräte-IDs prüfen, Filterrad/Slots bereinigen und "
     "danach Geräte einmal manuell verbinden.",
     "hoch"},
    {"Filterliste zu lang oder inkonsistent", "Too many filters defined|Removing filter",
     "Filterliste im Equipment-Profil auf die real vorhandenen Slots reduzieren.", "mittel"},
    {"Autofokus nicht abgeschlossen",
     "AutoFocus timed out|Autofocus failed|RunAutofocus|AutoFocus did not complete",
     "Fokussiererbewegung, Sternfeld, Schrittweite, HFR-Erkennung und Timeout prüfen.",
     "hoch"},
    {"Skyflat-Korrektur außerhalb Toleranz",
     "Skyflat correction did not work|Twilight Sky Flats|TakeSkyFlats",
     "Flat-Ziel-ADU, Dämmerungsfenster und maximale Wiederholungen prüfen.", "mittel"},
    {"Slew- oder SafetyMonitor-Abfrage verzögert",
     "CheckSlewing|prior slew is still in progress|SafetyMonitor value update cycle",
     "ASCOM-Montierung, SafetyMonitor-Treiber und Sequenz-Timing prüfen; keine neuen Slews "
     "starten, solange ein alter noch läuft.",
     "mittel"},
    {"Kamerakühlung erreicht Zieltemperatur nicht",
     "Could not reach target temperature|CoolCamera|target temperature",
     "Kühlleistung, Umgebungstemperatur, Netzteil und realistische Zieltemperatur prüfen.",
     "mittel"},
    {"Teleskop-Sync fehlgeschlagen",
     "FAILED - Syncing scope|Sync failed - calculating offset|Syncing scope",
     "ASCOM-Treiber/Safety-Limits und Montierungsmodus prüfen; falls Sync absichtlich "
     "deaktiviert ist, Offset-Verhalten testen.",
     "mittel"},
    {"Sequenzschritt fehlgeschlagen",
     "SequenceEntityFailedException|RunErrorBehavior|Instruction .* failed",
     "Den ersten ERROR kurz davor im selben Log prüfen; dort steht in der Regel die "
     "eigentliche Ursache.",
     "hoch"},
    {"Abgebrochene Belichtungen oder NightSummary-Folgefehler",
     "Exposure abort|exposure\\(s\\) were aborted|Sequence finished but no running session",
     "Als Folgefehler behandeln und zuerst Sequenz-, Platesolve-, Guider- oder Kamerafehler "
     "davor prüfen.",
     "mittel"},
    {"Kamera-Abfrage zu langsam", "Camera value update cycle took longer",
     "Bei Häufung USB-Verbindung, QHY/ASI-Treiber, Hub, Energieoptionen und parallele Last "
     "prüfen.",
     "mittel"},
    {"Dither Statistics Plugin UI-Thread-Fehler",
     "Failed to get theme color|different thread owns it|DitherStatistics",
     "Meist nicht aufnahmekritisch; Plugin aktualisieren oder testweise deaktivieren, wenn es "
     "wiederholt stört.",
     "niedrig"},
    {"SequencerNavigation nicht verfügbar", "SequencerNavigation|Can't get running items",
     "Meist Start-/UI-Warnung; nur verfolgen, wenn gleichzeitig Sequenzen nicht starten.",
     "niedrig"},
    {"Target Scheduler Debug/Status", "TSLogger|Target Scheduler|Scheduler",
     "Nur kritisch, wenn zusätzlich Scheduler-Datenbank-, Zielauswahl- oder Sequenzfehler "
     "auftreten; sonst Log-Level prüfen.",
     "niedrig"},
    {"Pfad oder Datei fehlt",
     "DirectoryNotFoundException|FileNotFoundException|Could not find|not found",
     "Den genannten Pfad aus dem Beispiel prüfen; häufig ist ein Plugin-Cache oder ein "
     "verschobener Katalog betroffen.",
     "mittel"},
    {"Zugriffsproblem", "UnauthorizedAccessException|Access.*denied|permission",
     "Ordnerrechte, laufende Prozesse und Antiviren-Blockaden prüfen.", "mittel"},
    {"Datenbankproblem", "SQLite|database is locked|database disk image|DbUpdateException",
     "NINA schließen, Backup der Datenbank sichern, dann Plugin-Datenbankintegrität prüfen.",
     "hoch"},
    {"Speicherproblem", "OutOfMemory|not enough memory|insufficient memory",
     "Log-Level reduzieren, Plugins prüfen und RAM/Swap-Auslastung während langer Sequenzen "
     "beobachten.",
     "hoch"},
    {"Allgemeiner Fehler", ".*",
     "Meldung im Kontext der direkt vorherigen und folgenden Logzeilen prüfen.", "mittel"},
}};

const std::vector<std::unique_ptr<Regex>>& compiled_rules() {
  static const std::vector<std::unique_ptr<Regex>> compiled = [] {
    std::vector<std::unique_ptr<Regex>> out;
    for (const CategoryRule& rule : kCategoryRules) {
      out.push_back(std::make_unique<Regex>(rule.pattern, RegexOptions{.caseless = true}));
    }
    return out;
  }();
  return compiled;
}

}  // namespace

std::span<const CategoryRule> category_rules() { return kCategoryRules; }

const CategoryRule& classify_issue(std::string_view text) {
  const auto& compiled = compiled_rules();
  for (size_t i = 0; i < kCategoryRules.size(); ++i) {
    if (compiled[i]->search(text)) return kCategoryRules[i];
  }
  // Unreachable: the catch-all pattern finds an empty match in any text.
  return kCategoryRules.back();
}

}  // namespace kessalo
