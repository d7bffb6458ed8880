// Texts that name why a file was not read or written (sorted by number).
#include "resources/str_hardening.h"

#include "resources/tables.h"

// Some texts are built from others in up to three steps. For a folder given as a list,
// IDS_KIND_FOLDER fills IDS_CAUSE_NOT_A_FILE, and that fills %2 of IDS_FILE_NOT_READ: "... wird
// nicht gelesen: sie ist keine Datei, sondern ein Verzeichnis." Causes and kinds therefore start
// in lower case and have no full stop. Whether the outer text adds the stop varies:
// IDS_OUTPUT_FILE_FAILED puts one after %2, but IDS_FILE_NOT_WRITTEN_CAUSE and
// IDS_CF_TEMP_FOLDER_FAILED do not, so a cause must be passed in the form its text expects, or the
// sentence ends with two stops or none.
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
    {IDS_CF_DISK_SERVICE_WAIT, "Warte auf den Datenträgerdienst: er wird von einem anderen Auftrag benutzt."},
    {IDS_CF_DISK_SERVICE_WAIT_ENDED, "Der Datenträgerdienst wird von einem anderen Auftrag benutzt: nach %1 Sekunden "
                                     "Wartezeit abgebrochen."},
    {IDS_CF_DISK_SERVICE_IN_USE, "Der Datenträgerdienst wird von einem anderen Auftrag benutzt. Bitte versuchen Sie es "
                                 "später noch einmal."},
    {IDS_OUTPUT_ROWS_DROPPED, "... %1 ältere Ausgabezeilen werden hier nicht mehr gezeigt; das Protokoll enthält alle."},
    {IDS_CF_DISK_SERVICE_ENDED, "Der Datenträgerdienst wurde während des Auftrags beendet. Der Auftrag wurde "
                                "abgebrochen."},
    {IDS_CF_NO_PARTITION_SIZE, "Keine Partitionsgröße angegeben: die SYSTEM-Partition braucht eine Größe über 0. "
                               "Die CF wurde nicht verändert."},
    {IDS_CF_PARTITION_SIZE_NEGATIVE, "Eine Partitionsgröße darf nicht kleiner als 0 sein. Die CF wurde nicht "
                                     "verändert."},
    {IDS_CD_LIST_NAMES_ITSELF, "Die Befehlsliste \"%1\" nennt sich selbst (direkt oder über andere Befehlslisten) "
                               "und wird nicht auf die CD übernommen."},
    {IDS_MODULE_NAME_CUT, "Modulname \"%1\" ist länger als 10 Zeichen: das Modul heißt \"%2\"."},
    {IDS_CF_RESTORE_NO_FAT_VOLUME, "Partition %1 des Images (Typ %2) enthält kein FAT-Dateisystem: das Image kann "
                                   "nicht auf eine CF anderer Größe übertragen werden. Die CF wurde nicht verändert."},
    {IDS_RI_FILES_NOT_COPIED, "Folgende Dateien konnten nicht kopiert werden (alle anderen wurden kopiert):\n%1"},
    {IDS_OUTPUT_FILE_FAILED, "Ausgabedatei \"%1\" konnte nicht geschrieben werden: %2."},
    {IDS_LOG_NOT_WRITTEN, "Protokolldatei \"%1\" kann nicht mehr geschrieben werden: %2. Der Ablauf wird ohne "
                          "Protokoll fortgesetzt."},
    {IDS_RI_CF_NO_TARGET_FOLDER, "Das Ziel \"%1\" nennt kein Zielverzeichnis (\"TargetDirectory=\" fehlt oder ist "
                                 "leer)."},
    {IDS_NAMES_DIFFER_IN_CASE, "Die Namen \"%1\" und \"%2\" unterscheiden sich nur in der Groß-/Kleinschreibung: "
                               "das Ziel kann nur einen davon aufnehmen."},
    {IDS_NAME_LEFT_OUT_FOR_CASE, "Die Datei \"%2\" wurde nicht kopiert: ihr Name unterscheidet sich von \"%1\" nur "
                                 "in der Groß-/Kleinschreibung, und das Ziel kann nur einen davon aufnehmen."},
    {IDS_LOG_NOT_WRITABLE, "Protokolldatei \"%1\" kann nicht geschrieben werden: %2. Der Ablauf wird ohne "
                           "Protokoll fortgesetzt."},
    {IDS_FILE_NOT_WRITTEN_CAUSE, "Die Datei \"%1\" konnte nicht geschrieben werden: %2"},
    {IDS_CF_HOST_FILE_NAMED, "Betroffene Datei: \"%1\""},
    {IDS_LIST_TOO_LARGE, "Datei \"%1\" wird nicht gelesen: sie ist größer als 64 MB."},
    {IDS_LOG_NOT_A_FILE, "Protokolldatei \"%1\" wird nicht geschrieben: sie ist keine Datei (ein Verzeichnis, eine Pipe "
                         "oder ein Socket)."},
    {IDS_CF_TEMP_FOLDER_FAILED, "Im temporären Ordner \"%1\" kann keine Datei angelegt werden: %2"},
    {IDS_FILE_NOT_READ, "Datei \"%1\" wird nicht gelesen: %2."},
    {IDS_FOLDER_NOT_READ, "Das Verzeichnis \"%1\" kann nicht gelesen werden: %2."},
    {IDS_CAUSE_NOT_A_FILE, "sie ist keine Datei, sondern %1"},
    {IDS_CAUSE_NOT_A_FOLDER, "es ist kein Verzeichnis, sondern %1"},
    {IDS_CAUSE_LINK_DANGLING, "die symbolische Verknüpfung verweist auf ein Ziel, das nicht vorhanden ist"},
    {IDS_CAUSE_LINK_LOOP, "die symbolische Verknüpfung verweist im Kreis auf sich selbst"},
    {IDS_KIND_FILE, "eine Datei"},
    {IDS_KIND_FOLDER, "ein Verzeichnis"},
    {IDS_KIND_PIPE, "eine Pipe"},
    {IDS_KIND_SOCKET, "ein Socket"},
    {IDS_KIND_DEVICE, "ein Gerät"},
    {IDS_INPUT_FILE_NOT_READ, "Die Datei \"%1\" kann nicht gelesen werden: %2."},
};
const int g_HardeningStringCount = static_cast<int>(sizeof(g_HardeningStrings) / sizeof(g_HardeningStrings[0]));
