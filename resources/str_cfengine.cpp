/*
 * Supplies the message for a command list that names no target system, with %1 for the list, and
 * its count.
 */
#include "resources/str_cfengine.h"

const StringTableEntry g_CFEngineStrings[] = {
    {IDS_CF_LIST_WITHOUT_TARGET, "Die Befehlsliste \"%1\" nennt kein Zielsystem: keine Download-Zeile lädt eine lesbare "
                                 "Betriebssystem-Update-Datei, und ein JT000-Befehl fehlt."},
};
const int g_CFEngineStringCount = static_cast<int>(sizeof(g_CFEngineStrings) / sizeof(g_CFEngineStrings[0]));
