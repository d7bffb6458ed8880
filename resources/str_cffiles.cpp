#include "resources/str_cffiles.h"

const StringTableEntry g_CFFileStrings[] = {
    {IDS_CF_FILES_SYNTAX, "Syntaxfehler in der Dateiliste der Partition \"%1\". Folgender Syntax muss verwendet werden: "
                          "%1:<Datei/Verzeichnis/Platzhalter>"},
    {IDS_CF_FILES_NO_PARTITION, "%1 Partition ist nicht vorhanden."},
    {IDS_CF_FILES_NO_BACKUP_PART, "Das Sicherungsverzeichnis für die %1 Partition ist nicht vorhanden."},
    {IDS_CF_FILES_MISSING, "Datei/Verzeichnis \"%1\" nicht vorhanden."},
    {IDS_CF_FILES_COPY_FAILED, "Die Datei \"%1\" konnte nicht kopiert werden (Fehler %2)."},
    {IDS_CF_FILES_NO_PREFIX, "Syntaxfehler in der Dateiliste: vor dem Eintrag \"%1\" steht keine Partition. Folgender "
                             "Syntax muss verwendet werden: <Partition>:<Datei/Verzeichnis/Platzhalter>"},
    {IDS_CF_FILES_COPY_TO_FAILED, "Die Datei konnte nicht kopiert werden: %1."},
    {IDS_CF_FILES_PARTITIONS_FAILED, "Die Partitionen der Karte %1 konnten nicht angelegt werden; die Dateien werden "
                                     "nicht zurückgespielt."},
    {IDS_CF_FILES_NAME_REFUSED, "Der Eintrag \"%1\" der Karte wird übergangen: sein Name kann nicht als Dateiname "
                                "verwendet werden."},
    {IDS_CF_HOST_DISK_FULL, "Zu wenig freier Speicher!\nDer Datenträger, auf den \"%1\" geschrieben wird, ist voll."},
    {IDS_CF_CARD_TOO_SMALL_TO_USE, "Die angegebene CF ist zu klein, um Partitionen darauf anzulegen."},
    {IDS_CF_FILES_CARD_FLUSH_FAILED, "Die Dateien konnten nicht vollständig auf die Karte geschrieben werden (Fehler %1)."},
    {IDS_CF_RESTORE_NO_ROOM_ON_CARD, "Zu wenig freier Speicher!\nAuf der aktuellen CF bleiben der Partition %1 des Images "
                                     "nur %3 Byte, sie braucht %2 Byte. Die CF wurde nicht verändert."},
    {IDS_CF_PART_PERCENT_RANGE, "Die Größe %2 der Partition %1 liegt nicht zwischen 1 und 100%. Die CF wurde nicht "
                                "verändert."},
    {IDS_CF_PART_LABEL_TOO_LONG, "Der Name \"%1\" der Partition ist zu lang (höchstens %2 Zeichen). Die Partition "
                                 "wurde nicht formatiert."},
};
const int g_CFFileStringCount = static_cast<int>(sizeof(g_CFFileStrings) / sizeof(g_CFFileStrings[0]));
