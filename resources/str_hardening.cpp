// Texts that name why a file was not read or written (sorted by number).
#include "resources/str_hardening.h"

#include "resources/tables.h"

const StringTableEntry g_HardeningStrings[] = {
    {IDS_INCLUDE_REFUSED_CYCLE,
     "Datei \"%1\" wird nicht eingebunden: sie bindet sich selbst ein (direkt oder über andere Dateien)."},
    {IDS_INCLUDE_REFUSED_DEPTH, "Datei \"%1\" wird nicht eingebunden: mehr als 32 Include-Ebenen."},
    {IDS_MODULE_FILE_INVALID, "Datei \"%1\" ist keine gültige Moduldatei."},
    {IDS_LIST_SAVE_FAILED, "Datei \"%1\" konnte nicht gespeichert werden.\n%2"},
    {IDS_INCLUDE_REFUSED_SIZE, "Datei \"%1\" wird nicht eingebunden: sie ist größer als 64 MB."},
    {IDS_LOG_FILE_IS_LINK, "Protokolldatei \"%1\" wird nicht geschrieben: sie ist eine symbolische Verknüpfung."},
    {IDS_OUTPUT_FILE_IS_LINK, "Ausgabedatei \"%1\" wird nicht geschrieben: sie ist eine symbolische Verknüpfung."},
    {IDS_SETTING_LINE_END_REFUSED,
     "Einstellung \"%1\" wird nicht gespeichert: der Wert \"%2\" enthält einen Zeilenumbruch."},
    {IDS_CF_TYPE_NOT_CHOSEN, "Compact Flash Typenauswahl: Das verwendete CF Lesegerät liefert keine Herstellerinformationen "
                             "über die gesteckte CF. Um eine lauffähige CF zu erzeugen, muss der CF Typ manuell "
                             "ausgewählt werden. Antwort: Abbrechen"},
};
const int g_HardeningStringCount = static_cast<int>(sizeof(g_HardeningStrings) / sizeof(g_HardeningStrings[0]));
