/*
 * Holds the fixed German and English texts of the pages and hands them out by key. ui_texts turns
 * a language code into a small UiTexts object that remembers just whether English is wanted;
 * calling that object with a key reads the text from the table. The table is constant and built at
 * compile time, so there is no loading step and nothing to set up before the first lookup. A new
 * text needs a key in UiKey and a row at the matching position, otherwise the build stops.
 */
#include "site/ui_text.h"

namespace kessalo {

// Each row gives the key, then the German text, then the English one. Long texts are split into
// adjacent literals that the compiler joins without a separator, so a part must keep the blank
// before its closing quote. Texts are plain and without markup; top_findings_html inserts
// no_findings unescaped, so that one must stay free of < and &. chart_cut contains {} for a
// number, which must stay in both languages. Some help texts state behaviour, such as nights
// changing at noon or previews of 400 px, and must change together with it.
constexpr TextTable<UiKey, UI_KEY_COUNT> UI{{
    {UiKey::overview, "Überblick", "Overview"},
    {UiKey::findings, "Befunde", "Findings"},
    {UiKey::logs, "Logs", "Logs"},
    {UiKey::duplicates, "Duplikate", "Duplicates"},
    {UiKey::columns, "Spalten", "Columns"},
    {UiKey::recommendations, "Prüfen", "Check first"},
    {UiKey::title, "NINA Logauswertung", "NINA Log Analysis"},
    {UiKey::created, "Erstellt am", "Created at"},
    {UiKey::all_logs, "Gefundene Logs", "Found logs"},
    {UiKey::active_logs, "Ausgewertete Logs", "Analyzed logs"},
    {UiKey::duplicate_logs, "Duplikate", "Duplicates"},
    {UiKey::errors, "Fehler", "Errors"},
    {UiKey::warnings, "Warnungen", "Warnings"},
    {UiKey::hints, "Hinweise", "Hints"},
    {UiKey::date_from, "Von Datum", "From date"},
    {UiKey::date_to, "Bis Datum", "To date"},
    {UiKey::folder_list, "Ordnerliste", "Folder list"},
    {UiKey::folder_list_title, "Ordner mit gefundenen Logs", "Folders containing logs"},
    {UiKey::timeline, "Fehlerverteilung im Logzeitraum", "Error distribution over the log period"},
    {UiKey::bad_from,
     "Das Von-Datum ist ungültig. Bitte im Format JJJJ-MM-TT eingeben.",
     "The from date is invalid. Please use YYYY-MM-DD."},
    {UiKey::bad_to,
     "Das Bis-Datum ist ungültig. Bitte im Format JJJJ-MM-TT eingeben.",
     "The to date is invalid. Please use YYYY-MM-DD."},
    {UiKey::bad_order,
     "Der Zeitraum ist ungültig: Von-Datum liegt nach dem Bis-Datum.",
     "Invalid range: the from date is after the to date."},
    {UiKey::bad_range,
     "Der Zeitraum liegt außerhalb der vorhandenen Logs.",
     "The range is outside the available logs."},
    {UiKey::no_errors_range,
     "Keine Fehler im gewählten Zeitraum",
     "No errors in the selected range"},
    {UiKey::columns_help,
     "Diese Seite erklärt die Spalten für Nutzer, die NINA-Logs nicht täglich lesen.",
     "This page explains the columns for users who do not read NINA logs every day."},
    {UiKey::severity, "Schwere", "Severity"},
    {UiKey::finding, "Befund", "Finding"},
    {UiKey::messages, "Meldungen", "Messages"},
    {UiKey::example, "Beispiel", "Example"},
    {UiKey::date, "Datum", "Date"},
    {UiKey::time, "Uhrzeit", "Time"},
    {UiKey::line, "Zeile", "Line"},
    {UiKey::heading, "Überschrift", "Heading"},
    {UiKey::nina_output, "NINA-Ausgabe", "NINA output"},
    {UiKey::type, "Typ", "Type"},
    {UiKey::status, "Status", "Status"},
    {UiKey::size, "Größe", "Size"},
    {UiKey::rows, "Zeilen", "Rows"},
    {UiKey::duplicate, "Duplikat", "Duplicate"},
    {UiKey::top_findings, "Top-Befunde", "Top findings"},
    {UiKey::path, "Pfad", "Path"},
    {UiKey::duplicate_of, "Zählt als", "Counts as"},
    {UiKey::no_duplicates, "Keine Duplikate erkannt.", "No duplicates detected."},
    {UiKey::no_findings,
     "Keine Fehler- oder Warnkategorie erkannt.",
     "No error or warning category detected."},
    {UiKey::all_rows, "Alle", "All"},
    {UiKey::without_errors, "Ohne Fehler", "Without errors"},
    {UiKey::only_errors, "Fehler", "Errors"},
    {UiKey::all_log_rows, "Alle Logzeilen", "All log lines"},
    {UiKey::local_search, "In dieser Tabelle suchen", "Search this table"},
    {UiKey::source_log, "Logdatei öffnen", "Open log file"},
    {UiKey::exposures, "Erfolgreiche Belichtungen", "Successful exposures"},
    {UiKey::database_title, "SQLite-Datenbank", "SQLite database"},
    {UiKey::shown_logs, "Angezeigte Logs", "Shown logs"},
    {UiKey::exposure_count, "Belichtungen", "Exposures"},
    {UiKey::log_file, "Logdatei", "Log file"},
    {UiKey::first_image, "Erstes Bild", "First image"},
    {UiKey::last_image, "Letztes Bild", "Last image"},
    {UiKey::exposure, "Exposure", "Exposure"},
    {UiKey::frame_type, "Bildtyp", "Image type"},
    {UiKey::filter, "Filter", "Filter"},
    {UiKey::gain, "Gain", "Gain"},
    {UiKey::offset, "Offset", "Offset"},
    {UiKey::bin, "Bin", "Bin"},
    {UiKey::width, "Breite", "Width"},
    {UiKey::height, "Höhe", "Height"},
    {UiKey::exposure_path, "Bildpfad", "Image path"},
    {UiKey::language_switch, "Sprache", "Language"},
    {UiKey::german, "Deutsch", "Deutsch"},
    {UiKey::english, "English", "English"},
    {UiKey::all_sections, "Alle Abschnitte gleichzeitig anzeigen", "Show all sections at once"},
    {UiKey::section, "Abschnitt", "Section"},
    {UiKey::records, "Einträge", "Records"},
    {UiKey::log_selection_title, "Log-Auswahl", "Log selection"},
    {UiKey::select_log, "Log verwenden", "Use log"},
    {UiKey::included, "Ausgewählt", "Selected"},
    {UiKey::excluded, "Abgewählt", "Deselected"},
    {UiKey::search_placeholder, "Suchbegriff eingeben", "Enter search term"},
    {UiKey::search_results, "Treffer", "Results"},
    {UiKey::recommendations_title, "Was soll ich zuerst prüfen?", "What should I check first?"},
    {UiKey::action, "Empfohlene Prüfung", "Recommended check"},
    {UiKey::priority, "Priorität", "Priority"},
    {UiKey::overview_help,
     "Diese Tabelle fasst gleiche Fehlerbilder über alle ausgewerteten Logs zusammen. Die "
     "farbigen Befunde sind überall gleich kodiert. Wenn Sie mit der Maus über die "
     "Log-Anzahl fahren, sehen Sie die betroffenen Logdateien ohne Pfad, neueste zuerst.",
     "This table groups similar failure patterns across all analyzed logs. Finding colors "
     "are used consistently throughout the report. Hover over the log count to see "
     "affected log filenames without paths, newest first."},
    {UiKey::logs_help,
     "Diese Tabelle ist die Eingangsliste der gefundenen Logdateien. Ein Klick auf den "
     "Lognamen öffnet die Einzelauswertung. Duplikate bleiben sichtbar, werden aber nicht "
     "in den Befundzahlen mitgezählt.",
     "This table is the entry list of all found log files. Click a log name to open its "
     "individual analysis. Duplicates remain visible but are excluded from finding totals."},
    {UiKey::detail_help,
     "Diese Tabelle zeigt die Logzeilen dieses Logs. Die Schalter bleiben oben sichtbar "
     "und blenden additiv alle Zeilen, fehlerfreie Zeilen, Fehler/Warnungen oder einzelne "
     "Befundgruppen ein. Die Spalte NINA-Ausgabe zeigt die erste Logzeile; weitere "
     "Stacktrace- oder Kontextzeilen erscheinen per Hover.",
     "This table shows the log rows for this file. The controls stay visible at the top "
     "and additively show all rows, non-error rows, errors/warnings or individual finding "
     "groups. The NINA output column shows the first log line; stack traces or context "
     "lines appear on hover."},
    {UiKey::duplicates_help,
     "Duplikate werden über Größe, Zeilenzahl, Zeitspanne, Datensatzanzahl und Version "
     "erkannt. Sie bleiben nachvollziehbar, zählen aber nicht in den Befunden.",
     "Duplicates are detected by size, line count, time span, record count and version. "
     "They stay visible for traceability but do not count in findings."},
    {UiKey::full_rows_limited,
     "Diese Logdatei ist zu groß für eine einzelne HTML-Tabelle. Die vollständige Datei "
     "ist direkt verlinkt; normal große Logs werden vollständig als Tabelle angezeigt.",
     "This log file is too large for one HTML table. The complete physical file is linked "
     "directly; normal-sized logs are shown completely as tables."},
    {UiKey::exposures_help,
     "Diese Tabelle listet Belichtungen, bei denen NINA eine gespeicherte Bilddatei "
     "meldet. Die Uhrzeit zeigt per Hover den vollständigen Log-Zeitstempel. Bildtyp "
     "(LIGHT, BIAS, FLAT, DARK) wird zuerst aus den Logzeilen direkt vor, in und nach der "
     "gespeicherten Belichtung sowie aus dem Bildpfad gelesen. Wenn dort kein Typ steht "
     "und die FITS-Datei lokal existiert, liest Kessalo einmal den FITS-Header. Exposure, "
     "Filter, Gain, Offset und Bin werden aus der vorherigen Starting-Exposure-Zeile "
     "übernommen; Breite und Höhe kommen aus der nächstliegenden Processed-Image-Zeile, "
     "wenn NINA diese Daten liefert.",
     "This table lists exposures for which NINA reports a saved image file. Hover over "
     "the time to see the complete log timestamp. The image type (LIGHT, BIAS, FLAT, "
     "DARK) is read first from the log rows immediately before, at and after the saved "
     "exposure and from the image path. If no type is present there and the FITS file "
     "exists locally, Kessalo reads the FITS header once. Exposure, filter, gain, offset "
     "and bin are taken from the preceding Starting Exposure line; width and height come "
     "from the nearest Processed Image line when NINA provides those values."},
    {UiKey::database_help,
     "Kessalo pflegt lokal die SQLite-Datei nina_fits_header_cache.sqlite. Die Tabelle "
     "fits_header_cache merkt Bilddaten, die nur im FITS-Header standen, darunter "
     "Bildtyp, Filter, Exposure, Gain, Offset, Binning, Breite und Höhe. Die Tabelle "
     "image_metadata_cache enthält die zusammengeführten Bilddaten aus Log und "
     "FITS-Header mit Bildpfad, Logdatei und Logzeile. Vorschaupfad und Vorschau-Status "
     "sind dort ebenfalls vorgesehen, damit FITS-Vorschaubilder später nur einmal erzeugt "
     "und danach aus dem Cache geladen werden.",
     "Kessalo keeps the local SQLite file nina_fits_header_cache.sqlite. The "
     "fits_header_cache table stores image data that was only available in the FITS "
     "header, including image type, filter, exposure, gain, offset, binning, width and "
     "height. The image_metadata_cache table stores the combined image data from the log "
     "and FITS header together with image path, log file and log line. Preview path and "
     "preview status are part of the same cache so FITS previews can later be generated "
     "once and then reused from the cache."},
    {UiKey::preview_help,
     "FITS-Vorschaubilder werden nicht beim Öffnen der statischen HTML-Seite berechnet. "
     "Kessalo kann sie bei Bedarf aus dem Programm/CLI als JPEG mit längster Seite 400 px "
     "und Qualität 80 erzeugen, im Ausgabeordner unter previews speichern und den Pfad in "
     "der SQLite-Datenbank merken.",
     "FITS previews are not calculated while opening the static HTML page. Kessalo can "
     "create them on demand from the program/CLI as JPEG with longest side 400 px and "
     "quality 80, store them in the output folder under previews and remember the path in "
     "the SQLite database."},
    {UiKey::sections_help,
     "Sehr lange Tabellen werden in Abschnitte getrennt, damit der Browser bedienbar "
     "bleibt. Jeder Abschnitt enthält denselben Tabellenaufbau und kann einzeln geöffnet "
     "werden.",
     "Very long tables are split into sections so the browser remains usable. Each "
     "section keeps the same table structure and can be opened separately."},
    {UiKey::all_sections_warning,
     "Diese Ansicht kann sehr groß werden und den Browser spürbar verlangsamen. Alle "
     "Abschnitte dieses Logs werden gleichzeitig geladen. Fortfahren?",
     "This view can become very large and noticeably slow down the browser. All sections "
     "of this log will be loaded at once. Continue?"},
    {UiKey::log_selection_help,
     "Alle Logs sind zuerst eingeschaltet. Entfernen Sie das Kreuzchen, um ein Log im "
     "Browser als abgewählt zu markieren; die Zeile bleibt trotzdem sichtbar.",
     "All logs are selected initially. Remove the check mark to mark a log as deselected "
     "in the browser; the row remains visible."},
    {UiKey::recommendations_help,
     "Diese Seite priorisiert die auffälligsten Fehlergruppen. Beginnen Sie oben: dort "
     "ist die Kombination aus Schweregrad und Häufigkeit am höchsten.",
     "This page prioritizes the most prominent failure groups. Start at the top: severity "
     "and frequency are highest there."},
    {UiKey::page, "Seite", "Page"},
    {UiKey::exposure_pages, "Seiten dieser Liste", "Pages of this list"},
    {UiKey::exposure_pages_help,
     "Diese Liste ist zu lang für eine Seite, die der Browser zügig öffnet, und ist deshalb "
     "auf mehrere Seiten verteilt. Jede Seite lässt sich durchsuchen, sortieren und nach "
     "Datum filtern.",
     "This list is too long for one page that the browser opens quickly, so it is spread "
     "over several pages. Each page can be searched, sorted and filtered by date."},
    {UiKey::integration, "Integrationszeit", "Integration time"},
    {UiKey::integration_help,
     "Bilder und gesamte Belichtungszeit je Nacht (neueste zuerst; eine Nacht reicht vom "
     "Abend bis zum nächsten Mittag), Bildtyp und Filter, Light-Frames zuerst; die Summen "
     "zählen alle Nächte zusammen, die Tabelle darunter die Light-Frames je Ziel. Eine "
     "Belichtungszeit zählt mit ihrer führenden Zahl, so wie die Tabelle sie zeigt: 300s, "
     "300.00s und 300 sind 300 Sekunden. Das Diagramm stapelt die Light-Frames jeder Nacht "
     "nach Filter, ein Balken je Nacht mit Light-Frames. Übersicht und Diagramm umfassen "
     "immer alle Nächte dieser Logs: der Datumsfilter ändert sie nicht.",
     "Images and total exposure time per night (newest first; a night runs from the evening "
     "to the next noon), image type and filter, light frames first; the totals add up all "
     "nights, the table below them the light frames per target. An exposure time counts by "
     "its leading number, as the table shows it: 300s, 300.00s and 300 are all 300 seconds. "
     "The chart stacks the light frames of each night by filter, one bar per night with "
     "light frames. Summary and chart always cover all nights of these logs: the date "
     "filter does not change them."},
    {UiKey::integration_time, "Belichtungszeit", "Exposure time"},
    {UiKey::integration_chart, "Light-Frames je Nacht und Filter",
     "Light frames per night and filter"},
    {UiKey::total, "Summe", "Total"},
    {UiKey::no_date, "ohne Datum", "no date"},
    {UiKey::no_filter, "ohne Filter", "no filter"},
    {UiKey::untimed_images, "Bilder ohne lesbare Belichtungszeit (gezählt, aber ohne Zeit):",
     "Images without a readable exposure time (counted, but without time):"},
    {UiKey::chart_cut, "Das Diagramm zeigt die letzten {} Nächte mit Light-Frames.",
     "The chart shows the last {} nights with light frames."},
    {UiKey::nights, "Nächte", "Nights"},
    {UiKey::nights_help,
     "Jede Nacht reicht vom Abend bis zum nächsten Mittag (eine Zeile vor 12 Uhr gehört zur Nacht "
     "davor) und umfasst alle Logs dieser Zeit. Wie die Nacht endete, steht oben; der Link führt "
     "zu der Zeile, die es zeigt.",
     "Each night runs from the evening to the next noon (a line before 12:00 belongs to the night "
     "before) and covers every log of that time. How the night ended is shown first; the link "
     "leads to the line that shows it."},
    {UiKey::no_nights, "Keine Nacht mit Zeitstempeln gefunden.", "No night with timestamps found."},
    {UiKey::night_targets, "Ziele", "Targets"},
    {UiKey::night_ending, "Ende der Nacht", "How the night ended"},
    {UiKey::ending_finished, "Sequenz beendet", "Sequence finished"},
    {UiKey::ending_aborted, "Sequenz abgebrochen durch", "Sequence aborted by"},
    {UiKey::ending_cancelled, "Sequenz von Hand abgebrochen", "Sequence cancelled"},
    {UiKey::ending_unsafe, "Wegen unsicherer Bedingungen gestoppt",
     "Stopped by unsafe conditions"},
    {UiKey::ending_unexpected, "Unerwartet geendet (Absturz, Strom, beendet)",
     "Ended unexpectedly (crash, power, killed)"},
    {UiKey::ending_no_sequence, "Keine Sequenz gestartet", "No sequence started"},
    {UiKey::line_in_log, "Zeile", "line"},
    {UiKey::autofocus_runs, "Autofokus-Läufe", "Autofocus runs"},
    {UiKey::meridian_flips, "Meridian-Flips", "Meridian flips"},
    {UiKey::plate_solves, "Plate Solving", "Plate solving"},
    {UiKey::safety_changes, "Sicherheitswechsel", "Safety changes"},
    {UiKey::outcome, "Ergebnis", "Outcome"},
    {UiKey::focus_position, "Fokusposition", "Focus position"},
    {UiKey::became_safe, "sicher", "safe"},
    {UiKey::became_unsafe, "unsicher", "unsafe"},
    {UiKey::night_events_limited,
     "Diese Nacht hatte mehr Ereignisse, als ein Log aufbewahrt; die Listen sind unvollständig.",
     "This night had more events than a log keeps; the lists are incomplete."},
    {UiKey::recenter_failed, "Zentrieren danach fehlgeschlagen", "recentering afterwards failed"},
    {UiKey::solved, "gelöst", "solved"},
    {UiKey::not_solved, "nicht gelöst", "not solved"},
    {UiKey::outcome_completed, "abgeschlossen", "completed"},
    {UiKey::outcome_failed, "fehlgeschlagen", "failed"},
    {UiKey::outcome_restored, "verworfen, alte Position wiederhergestellt",
     "discarded, old position restored"},
    {UiKey::outcome_worse, "schlechter als vorher", "worse than before"},
    {UiKey::outcome_none, "kein Ergebnis im Log", "no outcome logged"},
    {UiKey::night_problems, "Befunde der Nacht", "Findings of the night"},
    {UiKey::hfr, "HFR", "HFR"},
    {UiKey::stars, "Sterne", "Stars"},
    {UiKey::night, "Nacht", "Night"},
    {UiKey::target, "Ziel", "Target"},
    {UiKey::no_target, "ohne Ziel", "no target"},
    {UiKey::target_integration, "Light-Frames je Ziel und Filter",
     "Light frames per target and filter"},
    {UiKey::night_chart,
     "Verlauf der Nacht: HFR jedes gespeicherten Bildes nach Filter, Sternzahl, Autofokus-Läufe, "
     "Meridian-Flips und Fehler",
     "The night's course: HFR of each saved image by filter, star count, autofocus runs, "
     "meridian flips and errors"},
}};
// Runs at compile time and costs nothing later. Swapping the rows of overview and findings, for
// instance, would leave every text present but at the wrong position, and the build stops here
// instead of pages showing wrong labels. Languages are beyond this check: a German text placed in
// the English column still compiles, so the two columns have to be compared by eye.
static_assert(rows_follow_keys(UI), "every row of UI must stand at its key's position");

// The result is a view of constant text in the table, so it stays valid for the whole run, even
// after the UiTexts object is gone. Nothing is escaped or filled in: a caller that puts the text
// into HTML has to escape it, and one that needs the placeholder of chart_cut replaced has to
// format it. Keys with equal texts, such as duplicates and duplicate_logs, remain separate, so one
// can be reworded without touching the other.
std::string_view UiTexts::operator()(UiKey key) const {
  // The flag picks the column: true gives the English text, false the German one. For UiKey::date
  // that is "Date" or "Datum".
  return text_of_key(UI, key, english);
}

// German is the fallback: the comparison is exact, so "en" gives English, while "de", "EN" or
// "en-US" all give German, without an error. The code itself is not kept, so `lang` need not
// outlive the call. The object is cheap to make, which is why some callers keep one as `t` for a
// whole page and others, such as hover_log_table, create it for a single lookup.
UiTexts ui_texts(std::string_view lang) { return UiTexts{lang == "en"}; }

}  // namespace kessalo
