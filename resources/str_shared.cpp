// Strings that several tools load (resources/str_shared.h): each defined once, here.
#include "resources/str_shared.h"
#include "resources/tables.h"

// Sorted by number.
const StringTableEntry g_SharedStrings[] = {
    {IDS_CF_USER_FOLDER_HOLDS_LIST, "Der angegebene Pfad für die USER Partition ist ungültig. Es nicht erlaubt das Projekt selbst auf " "USER-Partition zu kopieren..\n\nWenn Sie das Projekt trotzdem auf die USER Partition kopieren wollen, gehen " "Sie wie folgt vor:\n- Legen Sie eine Kopie des Projektes an.\n- Geben Sie den Pfad der Kopie als " "Verzeichnis für die USER Partition an."},
    {IDS_CF_PERCENT_ABOVE_100, "FEHLER: Die Summer aller Partitionsgrößen darf nicht größer als 100% sein."},
    {IDS_JT_NO_SOURCE_FOLDER, "Kein Quellverzeichnis angegeben."},
    {IDS_CF_SYSTEM_ABOVE_1020MB, "Die SYSTEM-Partition darf nicht größer als 1020 MB sein.\nBitte verkleinern Sie die SYSTEM-Partition, um " "eine bootfähige Compact Flash für dieses Zielsystem zu erzeugen."},
    {IDS_SELECT_TARGET_FOLDER, "Zielordner auswählen"},
    {IDS_FILTER_COMMAND_LIST, "QAP-Befehlsliste (*.xcl)|*.xcl||"},
    {IDS_READING_TARGET_INFO, "Informationen werden vom Zielsystem geladen... "},
    {IDS_FILTER_OS, "BS Dateien (*.s*)|*.s*||"},
    {IDS_CONNECTING_TARGET, "Verbindung wird hergestellt..."},
    {IDS_CF_SERVICE_UNSUPPORTED, "Dieser Dienst wird nicht unterstützt."},
    {IDS_NO_SOURCE_LIST, "Keine Quelldatei ausgewählt.\nUm fortsetzen zu können, muss eine gültige Quelldatei (.xcl) ausgewählt werden."},
    {IDS_SOURCE_LIST_MISSING, "Die angegebene Quelldatei \"%1\" existiert nicht."},
};
const int g_SharedStringCount = static_cast<int>(sizeof(g_SharedStrings) / sizeof(g_SharedStrings[0]));
