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
};
const int g_CFFileStringCount = static_cast<int>(sizeof(g_CFFileStrings) / sizeof(g_CFFileStrings[0]));
