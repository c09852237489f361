/*
 * Sorts problem texts from N.I.N.A. logs into issue categories and looks categories up by
 * enumerator or by stored name. Everything rests on one constant table whose row order does two
 * jobs: it is the order in which the rules are tried, and it lets an enumerator serve as an index.
 * A text goes through regular expressions compiled from the table on the first classification, and
 * the first hit gives the row. A name goes through an exact comparison first and a repaired one
 * second. The lookups hand out pointers or references into the table, which stay valid for the
 * whole run.
 */
#include "analysis/categories.h"

#include <memory>
#include <string>
#include <vector>

#include "base/regex.h"
#include "base/text.h"

namespace kessalo {

namespace {

// Moving a row changes results, because a text that fits several rules goes to the earliest.
// "SequenceEntityFailedException: Autofocus failed" fits autofocus (index 7) and sequence_step
// (index 12) and is filed under autofocus, the more telling of the two. Broad rules therefore
// belong late, and general, whose ".*" fits everything, must stay last. A new category needs an
// enumerator before general and its row at the same position here. The names are also lookup keys
// for stored reports, so rewording one makes reports with the old wording fall back to general.
// Literal parentheses in a pattern need escaping, as in aborted_exposures.
constexpr std::array<CategoryRow, CATEGORY_COUNT> kCategories{{
    {Category::profile, "NINA-Profil beschädigt oder unvollständig",
     "Profile failed to load|Profile restore from backup failed|Unexpected end of file",
     "Profil aus einer älteren Sicherung wiederherstellen oder in NINA ein neues Profil anlegen "
     "und Gerätepfade neu prüfen.",
     Severity::high,
     CategoryDisplay{"cat-profile", "Profil beschädigt", "Profile damaged",
                     "NINA konnte das Profil oder dessen Backup nicht als XML laden. Prüfen: "
                     "Profil aus älterer Sicherung wiederherstellen oder neu anlegen.",
                     "NINA could not load the profile or its backup as XML. Restore an older "
                     "backup or create a new profile."},
     CategoryStatus{1, "Profilproblem", Severity::high}},
    {Category::astrocolibri_path, "AstroColibri-Pfad fehlt",
     "AstroColibri|DirectoryCleanup|DirectoryNotFoundException",
     "AstroColibri einmal sauber starten oder den erwarteten Ordner anlegen: "
     "AppData\\Local\\AstroColibri\\Events\\JSON.",
     Severity::low, std::nullopt, std::nullopt},
    {Category::guider, "PHD2/Guider nicht erreichbar",
     "PHD2Client.*Connection failed|No connection could be made|PHD2",
     "PHD2 vor Guiding/Dithering starten und prüfen, ob der PHD2-Server/Port 4400 aktiv und nicht "
     "blockiert ist.",
     Severity::medium,
     CategoryDisplay{"cat-guider", "PHD2/Guider", "PHD2/guider",
                     "PHD2 war nicht über den erwarteten lokalen Server erreichbar. Prüfen: PHD2 "
                     "starten, Server/Port 4400 aktivieren.",
                     "PHD2 was not reachable through the expected local server. Start PHD2 and "
                     "enable the server/port 4400."},
     std::nullopt},
    {Category::plate_solving, "Platesolving fehlgeschlagen",
     "ASTAP - Plate solve failed|Platesolve failed|Plate solve failed|Calculation failed to "
     "platesolve|Slew and center failed|Calculate Roi Position|Category: Telescope, Item: "
     "Center|Item: Center, Coordinates",
     "Fokus, Belichtung, Bildfeld/Focal-Length, Pixelgröße, ASTAP-Katalogpfad und Zielkoordinaten "
     "prüfen; danach Center/ROI erneut testen.",
     Severity::high,
     CategoryDisplay{"cat-platesolve", "Platesolve", "Plate solving",
                     "ASTAP/NINA konnte ein Bild nicht lösen. Prüfen: Fokus, Belichtung, "
                     "Katalogpfad, Brennweite, Pixelgröße und Zielkoordinaten.",
                     "ASTAP/NINA could not solve an image. Check focus, exposure, catalog path, "
                     "focal length, pixel size and target coordinates."},
     CategoryStatus{4, "Sequenz/Platesolve", Severity::high}},
    {Category::camera, "Kamera nicht verbunden oder Belichtung fehlgeschlagen",
     "Camera not connected|Failed validation: Category: Camera|TakeExposure|Take Exposure "
     "failed|Exposure failed|StartExposure|Camera.*not connected",
     "Kamera vor Sequenzstart verbinden, QHY/ASI-Treiber und USB-Verbindung prüfen und im "
     "NINA-Profil die richtige Kamera speichern.",
     Severity::high,
     CategoryDisplay{
         "cat-camera", "Kamera/Belichtung", "Camera/exposure",
         "Die Kamera war nicht verbunden oder eine Belichtung ist fehlgeschlagen. Prüfen: Kamera "
         "verbinden, USB/Treiber und gespeicherte Kamera im NINA-Profil.",
         "The camera was not connected or an exposure failed. Check camera connection, USB/driver "
         "and the stored camera in the NINA profile."},
     CategoryStatus{2, "Kamera/Belichtung", Severity::high}},
    {Category::device_profile, "Geräteprofil oder Filterrad-Konfiguration fehlerhaft",
     "Selected device id: No_Device|There is no device id stored|ConnectEquipment|Filter "
     "Wheel|SwitchFilter|Switch Filter|Focuser.*No_Device|Rotator.*No_Device",
     "NINA-Profil öffnen, gespeicherte Geräte-IDs prüfen, Filterrad/Slots bereinigen und danach "
     "Geräte einmal manuell verbinden.",
     Severity::high,
     CategoryDisplay{"cat-device", "Geräteprofil/Filterrad", "Device profile/filter wheel",
                     "Ein erwartetes Gerät oder Filterrad ist nicht sauber im Profil hinterlegt "
                     "oder nicht verbunden. Prüfen: Geräte-IDs, Filterrad und Filterplätze.",
                     "An expected device or filter wheel is not properly stored in the profile or "
                     "not connected. Check device IDs, filter wheel and slots."},
     CategoryStatus{3, "Geräteprofil", Severity::high}},
    {Category::filter_list, "Filterliste zu lang oder inkonsistent",
     "Too many filters defined|Removing filter",
     "Filterliste im Equipment-Profil auf die real vorhandenen Slots reduzieren.", Severity::medium,
     std::nullopt, std::nullopt},
    {Category::autofocus, "Autofokus nicht abgeschlossen",
     "AutoFocus timed out|Autofocus failed|RunAutofocus|AutoFocus did not complete",
     "Fokussiererbewegung, Sternfeld, Schrittweite, HFR-Erkennung und Timeout prüfen.",
     Severity::high,
     CategoryDisplay{"cat-focus", "Autofokus", "Autofocus",
                     "Der Autofokus ist in einen Timeout gelaufen oder fehlgeschlagen. Prüfen: "
                     "Fokussierer, Sternfeld, Schrittweite und HFR-Erkennung.",
                     "Autofocus timed out or failed. Check focuser movement, star field, step size "
                     "and HFR detection."},
     std::nullopt},
    {Category::sky_flats, "Skyflat-Korrektur außerhalb Toleranz",
     "Skyflat correction did not work|Twilight Sky Flats|TakeSkyFlats",
     "Flat-Ziel-ADU, Dämmerungsfenster und maximale Wiederholungen prüfen.", Severity::medium,
     CategoryDisplay{"cat-flat", "Skyflats", "Sky flats",
                     "Die Flat-Automatik findet keine stabile Belichtungszeit. Prüfen: Ziel-ADU, "
                     "Dämmerungsfenster und Wiederholungen.",
                     "Flat automation cannot find a stable exposure time. Check target ADU, "
                     "twilight window and retries."},
     std::nullopt},
    {Category::slew_or_safety, "Slew- oder SafetyMonitor-Abfrage verzögert",
     "CheckSlewing|prior slew is still in progress|SafetyMonitor value update cycle",
     "ASCOM-Montierung, SafetyMonitor-Treiber und Sequenz-Timing prüfen; keine neuen Slews "
     "starten, solange ein alter noch läuft.",
     Severity::medium,
     CategoryDisplay{"cat-slew", "Slew/Safety", "Slew/safety",
                     "Slew- oder SafetyMonitor-Abfragen melden Verzögerungen. Prüfen: "
                     "Montierungs-/SafetyMonitor-Treiber und Sequenz-Timing.",
                     "Slew or safety monitor polling reported delays. Check mount/safety monitor "
                     "drivers and sequence timing."},
     std::nullopt},
    {Category::cooling, "Kamerakühlung erreicht Zieltemperatur nicht",
     "Could not reach target temperature|CoolCamera|target temperature",
     "Kühlleistung, Umgebungstemperatur, Netzteil und realistische Zieltemperatur prüfen.",
     Severity::medium,
     CategoryDisplay{"cat-cooling", "Kühlung", "Cooling",
                     "Die Kamera erreicht die Solltemperatur nicht rechtzeitig. Prüfen: "
                     "Kühlleistung, Umgebungstemperatur und Netzteil.",
                     "The camera did not reach target temperature in time. Check cooling power, "
                     "ambient temperature and power supply."},
     std::nullopt},
    {Category::telescope_sync, "Teleskop-Sync fehlgeschlagen",
     "FAILED - Syncing scope|Sync failed - calculating offset|Syncing scope",
     "ASCOM-Treiber/Safety-Limits und Montierungsmodus prüfen; falls Sync absichtlich deaktiviert "
     "ist, Offset-Verhalten testen.",
     Severity::medium,
     CategoryDisplay{"cat-sync", "Teleskop-Sync", "Telescope sync",
                     "Der Montierungs-Sync wurde nicht angenommen, NINA kompensiert teils per "
                     "Offset. Prüfen: ASCOM-Treiber und Montierungsmodus.",
                     "Mount sync was not accepted, NINA may compensate with offsets. Check ASCOM "
                     "driver and mount mode."},
     std::nullopt},
    {Category::sequence_step, "Sequenzschritt fehlgeschlagen",
     "SequenceEntityFailedException|RunErrorBehavior|Instruction .* failed",
     "Den ersten ERROR kurz davor im selben Log prüfen; dort steht in der Regel die eigentliche "
     "Ursache.",
     Severity::high,
     CategoryDisplay{"cat-sequence", "Sequenz", "Sequence",
                     "Ein Sequenzschritt ist fehlgeschlagen. Die eigentliche Ursache steht meist "
                     "kurz davor im selben Log.",
                     "A sequence step failed. The underlying cause is usually a few lines earlier "
                     "in the same log."},
     CategoryStatus{4, "Sequenz/Platesolve", Severity::high}},
    {Category::aborted_exposures, "Abgebrochene Belichtungen oder NightSummary-Folgefehler",
     "Exposure abort|exposure\\(s\\) were aborted|Sequence finished but no running session",
     "Als Folgefehler behandeln und zuerst Sequenz-, Platesolve-, Guider- oder Kamerafehler davor "
     "prüfen.",
     Severity::medium, std::nullopt, std::nullopt},
    {Category::camera_polling, "Kamera-Abfrage zu langsam", "Camera value update cycle took longer",
     "Bei Häufung USB-Verbindung, QHY/ASI-Treiber, Hub, Energieoptionen und parallele Last prüfen.",
     Severity::medium,
     CategoryDisplay{
         "cat-camera-poll", "Kamera langsam", "Slow camera polling",
         "Kamera-Statusabfragen dauern zu lange. Prüfen: USB, Hub, Treiber, Stromversorgung und "
         "Systemlast.",
         "Camera status polling takes too long. Check USB, hub, drivers, power and system load."},
     std::nullopt},
    {Category::dither_plugin, "Dither Statistics Plugin UI-Thread-Fehler",
     "Failed to get theme color|different thread owns it|DitherStatistics",
     "Meist nicht aufnahmekritisch; Plugin aktualisieren oder testweise deaktivieren, wenn es "
     "wiederholt stört.",
     Severity::low,
     CategoryDisplay{"cat-plugin", "Plugin", "Plugin",
                     "Das Dither-Statistics-Plugin liest UI-Daten im falschen Thread. Meist nicht "
                     "aufnahmekritisch.",
                     "The Dither Statistics plugin reads UI data on the wrong thread. Usually not "
                     "imaging-critical."},
     std::nullopt},
    {Category::sequencer_navigation, "SequencerNavigation nicht verfügbar",
     "SequencerNavigation|Can't get running items",
     "Meist Start-/UI-Warnung; nur verfolgen, wenn gleichzeitig Sequenzen nicht starten.",
     Severity::low,
     CategoryDisplay{
         "cat-ui", "SequencerNavigation", "Sequencer navigation",
         "Sequencer-Zustand war beim Abfragen noch nicht verfügbar. Meist Start-/UI-Warnung.",
         "Sequencer state was not available when queried. Usually a startup/UI warning."},
     std::nullopt},
    {Category::scheduler, "Target Scheduler Debug/Status", "TSLogger|Target Scheduler|Scheduler",
     "Nur kritisch, wenn zusätzlich Scheduler-Datenbank-, Zielauswahl- oder Sequenzfehler "
     "auftreten; sonst Log-Level prüfen.",
     Severity::low,
     CategoryDisplay{"cat-scheduler", "Scheduler", "Scheduler",
                     "Target Scheduler meldet Status oder Debug. Nur kritisch, wenn zusätzlich "
                     "Datenbank- oder Sequenzfehler auftreten.",
                     "Target Scheduler writes status or debug messages. Critical only when "
                     "database or sequence failures also appear."},
     std::nullopt},
    {Category::missing_path, "Pfad oder Datei fehlt",
     "DirectoryNotFoundException|FileNotFoundException|Could not find|not found",
     "Den genannten Pfad aus dem Beispiel prüfen; häufig ist ein Plugin-Cache oder ein "
     "verschobener Katalog betroffen.",
     Severity::medium,
     CategoryDisplay{"cat-path", "Pfad/Datei fehlt", "Path/file missing",
                     "Ein erwarteter Pfad oder eine Datei fehlt. Prüfen: genannten Pfad, "
                     "Plugin-Cache oder Katalogpfad.",
                     "An expected path or file is missing. Check the named path, plugin cache or "
                     "catalog path."},
     std::nullopt},
    {Category::access, "Zugriffsproblem", "UnauthorizedAccessException|Access.*denied|permission",
     "Ordnerrechte, laufende Prozesse und Antiviren-Blockaden prüfen.", Severity::medium,
     std::nullopt, std::nullopt},
    {Category::database, "Datenbankproblem",
     "SQLite|database is locked|database disk image|DbUpdateException",
     "NINA schließen, Backup der Datenbank sichern, dann Plugin-Datenbankintegrität prüfen.",
     Severity::high, std::nullopt, std::nullopt},
    {Category::memory, "Speicherproblem", "OutOfMemory|not enough memory|insufficient memory",
     "Log-Level reduzieren, Plugins prüfen und RAM/Swap-Auslastung während langer Sequenzen "
     "beobachten.",
     Severity::high,
     CategoryDisplay{
         "cat-memory", "Speicher", "Memory",
         "Ein Speicherlimit wurde erreicht. Prüfen: RAM, Log-Level, Plugins und lange Sequenzen.",
         "A memory limit was hit. Check RAM, log level, plugins and long sequences."},
     std::nullopt},
    {Category::general, "Allgemeiner Fehler", ".*",
     "Meldung im Kontext der direkt vorherigen und folgenden Logzeilen prüfen.", Severity::medium,
     CategoryDisplay{"cat-general", "Allgemein", "General",
                     "Fehler oder Warnung ohne spezifische Gruppe. Im Kontext der vorherigen und "
                     "folgenden Zeilen prüfen.",
                     "Error or warning without a specific group. Check surrounding log lines."},
     std::nullopt},
}};

// Row i holds Category i, so that a category indexes its row.
constexpr bool rows_in_enum_order() {
  // The loop covers all CATEGORY_COUNT elements, including those the initialiser leaves out. An
  // element without a row is value-initialised and so carries the enumerator with value 0,
  // profile, which matches index 0 alone. A row forgotten at the end is thus noticed as well as
  // one in the wrong place.
  for (size_t i = 0; i < kCategories.size(); ++i) {
    // Suppose the access row were deleted: database, whose value is 20, would slide to index 19,
    // and the comparison 20 != 19 would give false. Two swapped rows are found the same way, at
    // the first of the two positions.
    if (static_cast<size_t>(kCategories[i].category) != i) return false;
  }
  return true;
}
// Checked while compiling, so a table out of step with the enum never gets into a build.
// category_row depends on this, as it indexes without looking at the row's own category field.
// Only the order is checked here; the patterns are plain text to the compiler and are first parsed
// when compiled_rules runs.
static_assert(rows_in_enum_order());

// Gives the compiled patterns in table order: element i belongs to row i of kCategories.
// classify_issue relies on that pairing, so no row may be skipped or reordered when the list is
// built.
const std::vector<std::unique_ptr<Regex>>& compiled_rules() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together; the others wait until it is ready. Programs that only look up names never pay
  // for the compilation. If building the list throws, the static stays uninitialised and the next
  // call starts over.
  static const std::vector<std::unique_ptr<Regex>> compiled = [] {
    // Held through unique_ptr, so that a growing vector moves pointers and each Regex keeps its
    // address.
    std::vector<std::unique_ptr<Regex>> out;
    for (const CategoryRow& row : kCategories) {
      // Case is ignored through the option rather than in the patterns, so "autofocus failed" and
      // "AUTOFOCUS FAILED" both fit "Autofocus failed". A pattern added to the table needs no
      // variants for upper and lower case.
      out.push_back(std::make_unique<Regex>(row.pattern, RegexOptions{.caseless = true}));
    }
    return out;
  }();
  return compiled;
}

// Compares byte for byte, so case and umlauts must agree exactly. A linear scan is enough for 23
// rows. The result points into the static table and does not depend on the memory behind `name`.
const CategoryRow* row_with_name(std::string_view name) {
  for (const CategoryRow& row : kCategories) {
    if (row.name == name) return &row;
  }
  // An empty name also ends here, since every row has a non-empty one.
  return nullptr;
}

}  // namespace

// The span is a view of the table itself, not a copy. Its fixed extent lets callers know the
// number of rows at compile time, and position i is both the enumerator's value and the rule's
// rank.
std::span<const CategoryRow, CATEGORY_COUNT> category_table() { return kCategories; }

// `category` must be one of the enumerators: the cast to an index has no range check.
// Category::camera, for example, has the value 4 and gives the fifth row. A number that comes from
// outside has to be checked against CATEGORY_COUNT before it is turned into a Category.
const CategoryRow& category_row(Category category) {
  return kCategories[static_cast<size_t>(category)];
}

const CategoryRow* category_named(std::string_view name) {
  // Names written unchanged from the table are found here, without the cost of a repair.
  if (const CategoryRow* row = row_with_name(name)) return row;
  // The names in the table need no repair (a test guards that), so
  // comparing with the repaired name compares both sides repaired.
  return row_with_name(clean_text(name));
}

// When a row is found, the result is the caller's own view, with its spelling untouched even if
// the match needed the repair. It is then valid only as long as the memory behind `name`. In the
// other case it views the table's "Allgemeiner Fehler", which lasts for the whole run. An empty
// name gives the general name too.
std::string_view known_category_name(std::string_view name) {
  return category_named(name) != nullptr ? name : category_row(Category::general).name;
}

// Tries the rules one after another and stops at the first hit, so a text that only general fits
// costs a search with all 23 patterns. An empty text is such a case, because every other pattern
// needs at least some characters.
const CategoryRow& classify_issue(std::string_view text) {
  const auto& compiled = compiled_rules();
  // Counts by index because the compiled pattern and its row live in two parallel containers.
  for (size_t i = 0; i < kCategories.size(); ++i) {
    // The pattern may be found anywhere in the text, not just at its start. "Instruction
    // SwitchFilter failed" passes indices 0 to 4 without a hit, then fits "SwitchFilter" at index
    // 5 and returns device_profile; the pattern "Instruction .* failed" at index 12 is never
    // tried.
    if (compiled[i]->search(text)) return kCategories[i];
  }
  // Unreachable: the catch-all pattern finds an empty match in any text.
  return kCategories.back();
}

}  // namespace kessalo
