// Strings that several tools load (resources/str_shared.h): each defined once, here.
#include "resources/str_shared.h"
#include "resources/tables.h"

// Sorted by number.
const StringTableEntry g_SharedStrings[] = {
    {IDS_RID_BAD_HOST, "Der angegebene Hostname ist ungültig. Der Hostname muss mindestens ein Zeichen enthalten."},
    {IDS_RID_NO_CF_FOLDER, "Kein Zielverzeichnis angegeben.\nUm den Vorgang fortsetzen zu können, muss ein Zielverzeichnis "
                           "angegeben werden."},
    {IDS_RID_PERCENT_UNIT, "% von CF-Größe"},
    {IDS_CF_USER_FOLDER_HOLDS_LIST, "Der angegebene Pfad für die USER Partition ist ungültig. Es nicht erlaubt das Projekt selbst auf " "USER-Partition zu kopieren..\n\nWenn Sie das Projekt trotzdem auf die USER Partition kopieren wollen, gehen " "Sie wie folgt vor:\n- Legen Sie eine Kopie des Projektes an.\n- Geben Sie den Pfad der Kopie als " "Verzeichnis für die USER Partition an."},
    {IDS_RID_CAPTION, "Erstelle Remote Install Struktur (%1)"},
    {IDS_RID_BAD_NODE, "Die angegebene Knotennummer ist ungültig.\nDer Wert muss zwischen 1 und 255 sein."},
    {IDS_RID_BAD_MAC, "Die angegebene MAC ID ist ungültig.\nDie MAC ID muss eine der folgenden Formate haben:\n"
                      "XX-XX-XX-XX-XX-XX\nXX:XX:XX:XX:XX:XX"},
    {IDS_RID_NO_SYSTEM_VERSION, "Keine Systemversion angegebem.\nUm eine Aktualisierung des JT Runtime zu ermöglichen, muss "
                                "eine Systemversion angegeben werden."},
    {IDS_RID_NO_APP_VERSION, "Keine Applikationsversion angegebem.\nUm eine Aktualisierung der Applikation zu ermöglichen, "
                             "muss eine Applikationsversion angegeben werden."},
    {IDS_CF_PERCENT_ABOVE_100, "FEHLER: Die Summer aller Partitionsgrößen darf nicht größer als 100% sein."},
    {IDS_JT_NO_SOURCE_FOLDER, "Kein Quellverzeichnis angegeben."},
    {IDS_RID_NO_CONFIG_FILE, "Keine Remote Install Konfigurationsdatei angegeben.\nUm den Vorgang fortsetzen zu können muss "
                             "eine Remote Install Konfigurtionsdatei angegeben werden."},
    {IDS_CF_SYSTEM_ABOVE_1020MB, "Die SYSTEM-Partition darf nicht größer als 1020 MB sein.\nBitte verkleinern Sie die SYSTEM-Partition, um " "eine bootfähige Compact Flash für dieses Zielsystem zu erzeugen."},
    {IDS_SELECT_TARGET_FOLDER, "Zielordner auswählen"},
    {IDS_FILTER_COMMAND_LIST, "QAP-Befehlsliste (*.xcl)|*.xcl||"},
    {IDS_READING_TARGET_INFO, "Informationen werden vom Zielsystem geladen... "},
    {IDS_FILTER_OS, "BS Dateien (*.s*)|*.s*||"},
    {IDS_CONNECTING_TARGET, "Verbindung wird hergestellt..."},
    {IDS_CF_SERVICE_UNSUPPORTED, "Dieser Dienst wird nicht unterstützt."},
    {IDS_CFT_SUM_NOT_100, "Die Summe der Partitionsgrößen muss exakt 100% ergeben!"},
    {IDS_CFE_USER_TOO_SMALL, "Die USER-Partition muss mindestens 1MB gro\xC3\x9F sein, wenn Sie ein Verzeichnis auf die USER-Partition "
     "kopieren wollen."},
    {IDS_RID_CONFIG_FILTER, "Remote Install Konfigurationsdatei (*.xml)|*.xml||"},
    {IDS_NO_SOURCE_LIST, "Keine Quelldatei ausgewählt.\nUm fortsetzen zu können, muss eine gültige Quelldatei (.xcl) ausgewählt werden."},
    {IDS_SOURCE_LIST_MISSING, "Die angegebene Quelldatei \"%1\" existiert nicht."},
    {IDS_CFT_NO_USER_FOLDER, "Kein Verzeichnis für die USER Partition angegeben. Um den Vorgang fortsetzen zu können muss ein "
            "Verzeichnis für die USER Partition angegeben werden."},
    {IDS_CFT_IMAGE_FILTER, "Abbilddatei V2 (*.zp2)|*.zp2||"},
    {IDS_CFT_IMAGE_OPEN_FILTER, "Abbilddatei (*.zp; *.zp2)|*.zp;*.zp2||"},
    {IDS_CFT_IMAGE_NAME, "Image1.zp2"},
    {IDS_CFT_IMAGE_EXTENSION, "*.zp2"},
    {IDS_RID_BY_NODE, "über Knotennummer"},
    {IDS_RID_BY_MAC, "über MAC ID"},
    {IDS_RID_BY_HOST, "über Hostname"},
    {IDS_RID_DEFAULT_TARGET, "Standardzielsystem verwenden"},
};
// Computed from the table above, so entries can be added freely, but some have a fixed form. The
// filter texts are pairs of description and pattern separated by bars and closed by two bars; a
// semicolon joins patterns, as in "*.zp;*.zp2". IDS_CFE_USER_TOO_SMALL writes its ß as the UTF-8
// bytes \xC3\x9F, which match the directly typed umlauts only while literals are compiled as
// UTF-8. The space after \x9F ends the escape: a digit or a letter from a to f there would be read
// as part of it. IDS_RID_PERCENT_UNIT begins with a plain percent sign, not an argument.
const int g_SharedStringCount = static_cast<int>(sizeof(g_SharedStrings) / sizeof(g_SharedStrings[0]));
