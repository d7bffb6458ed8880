/*
 * Holds the German message texts for backing up and restoring the files of a CompactFlash card,
 * with some for card images, partitions and the disk service. The table pairs each number of the
 * header with one text, in which %1, %2 and %3 mark the places of values; the count tells other
 * files how many entries there are. Both are constant data, and no code runs here. The header must
 * stay included: its extern declarations give the two objects external linkage, which a const at
 * namespace scope does not have by default, so without them other files could not link to the
 * table.
 */
#include "resources/str_cffiles.h"

// The entries ascend from 136 to 34641, so a new text goes in at the place of its number.
// Arguments go by number, not by position: IDS_CF_RESTORE_NO_ROOM_ON_CARD shows %3, the bytes
// left, before %2, the bytes needed. The reasons 34629 and 34630 start in lower case and have no
// full stop because they become %1 of IDS_CF_DISK_SERVICE_UNMET, which brings the colon before
// them and the stop after them. With error 2 that ends in "nicht zu finden (Fehler 2). Der Auftrag
// wurde abgebrochen."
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
    {IDS_CF_FILES_NO_VOLUMES, "Auf der Karte \"%1\" ist keine Partition zu finden: es wurde nichts gesichert."},
    {IDS_CF_FILES_PART_BEYOND_CARD, "Die %1 Partition kann nicht gelesen werden: sie reicht über das Ende der Karte "
                                    "\"%2\" hinaus (die Karte ist kürzer als ihre Partitionstabelle); sie wird nicht "
                                    "gesichert."},
    {IDS_CF_IMAGE_TABLE_NOT_ON_CARD, "Von der Karte \"%1\" wird kein Abbild erstellt: die Partition %2 ihrer "
                                     "Partitionstabelle liegt nicht ganz auf der Karte oder überlappt eine andere "
                                     "(eine gekürzte oder beschädigte Karte). Ein Abbild davon ließe sich nicht "
                                     "wiederherstellen."},
    {IDS_CF_DISK_SERVICE_UNMET, "Der Datenträgerdienst kann nicht erreicht werden: %1. Der Auftrag wurde abgebrochen."},
    {IDS_CF_DISK_SERVICE_ENDED_AT_START, "er hat sich gleich nach seinem Start beendet (der Grund steht in seinem "
                                         "Protokoll \"%1\")"},
    {IDS_CF_DISK_SERVICE_OBJECTS_UNMET, "seine gemeinsamen Objekte sind unter den Namen, die er veröffentlicht hat, "
                                        "nicht zu finden (Fehler %1)"},
    {IDS_CF_PART_PERCENT_RANGE, "Die Größe %2 der Partition %1 liegt nicht zwischen 1 und 100%. Die CF wurde nicht "
                                "verändert."},
    {IDS_CF_PART_LABEL_TOO_LONG, "Der Name \"%1\" der Partition ist zu lang (höchstens %2 Zeichen). Die Partition "
                                 "wurde nicht formatiert."},
};
// All bytes divided by the bytes of one entry, 21 at present, so an added text is counted without
// an edit here. It has to follow the definition, since the header declares the array without a
// size and sizeof cannot work on that.
const int g_CFFileStringCount = static_cast<int>(sizeof(g_CFFileStrings) / sizeof(g_CFFileStrings[0]));
