// The window's text table: every text the desktop window shows, German and
// English side by side. Only the heading "Log" of the progress list is not
// here, since it reads the same in both languages.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/text_table.h"

namespace kessalo {

// One key per row of TEXT, in the table's order.
enum class TextKey : unsigned char {
  app_title, choose_root, choose_output, root, output, include_subfolders, language, scan,
  open_report, ready, running, root_missing, out_missing, error, info, created, no_logs, yes, no,
  stage_scan, stage_database, stage_analysis_file, stage_pages,
  key_count  // not a text: the number of keys
};

inline constexpr size_t TEXT_KEY_COUNT = static_cast<size_t>(TextKey::key_count);

using TextRow = TextTableRow<TextKey>;

// Row i holds the key whose value is i, which the assertion below checks;
// the window test checks that no cell is empty. `no_logs` takes the placeholders {root} and
// {subfolders}.
inline constexpr TextTable<TextKey, TEXT_KEY_COUNT> TEXT{{
    {TextKey::app_title, "Kessalo", "Kessalo"},
    {TextKey::choose_root, "Log-Ordner auswählen", "Choose log folder"},
    {TextKey::choose_output, "Ausgabeordner auswählen", "Choose output folder"},
    {TextKey::root, "Ordner, in dem nach Logs gesucht wird", "Folder to search for logs"},
    {TextKey::output, "Ordner für die lokale Webseite", "Folder for the local website"},
    {TextKey::include_subfolders, "Unterordner durchsuchen", "Search subfolders"},
    {TextKey::language, "Sprache", "Language"},
    {TextKey::scan, "Auswertung starten", "Start analysis"},
    {TextKey::open_report, "Report öffnen", "Open report"},
    {TextKey::ready, "Bereit.", "Ready."},
    {TextKey::running, "Auswertung läuft...", "Analysis running..."},
    {TextKey::root_missing, "Bitte einen vorhandenen Log-Suchordner auswählen.",
     "Please choose an existing folder to search for logs."},
    {TextKey::out_missing, "Bitte einen Ausgabeordner auswählen.",
     "Please choose an output folder."},
    {TextKey::error, "Fehler", "Error"},
    {TextKey::info, "Info", "Info"},
    {TextKey::created, "Report erstellt:", "Report created:"},
    {TextKey::no_logs,
     "Keine NINA-Logdateien gefunden. Der vorhandene Bericht wurde nicht verändert.\n\n"
     "Suchordner: {root}\nUnterordner: {subfolders}",
     "No NINA log files were found. The existing report was not changed.\n\n"
     "Search folder: {root}\nSubfolders: {subfolders}"},
    {TextKey::yes, "ja", "yes"},
    {TextKey::no, "nein", "no"},
    // The progress bar's label of each stage of a run, followed by how many
    // of its items are done ("Logs 3 / 120").
    {TextKey::stage_scan, "Logs", "Logs"},
    {TextKey::stage_database, "Bilddatenbank", "Image database"},
    {TextKey::stage_analysis_file, "Analysedatei", "Analysis file"},
    {TextKey::stage_pages, "Seiten", "Pages"},
}};

static_assert(rows_follow_keys(TEXT), "every row of TEXT must stand at its key's position");

}  // namespace kessalo
