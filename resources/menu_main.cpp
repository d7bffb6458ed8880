// The main window's menus, accelerators, toolbars and the texts of the list editor.
#include "resources/menu_main.h"

namespace {

#define POPUP(level, text) {level, 0, text, 0}
#define ITEM(level, id, text) {level, id, text, 0}
#define SEP(level) {level, 0, nullptr, 0}

const MenuItemTemplate kMainMenuItems[] = {
    POPUP(0, "&Datei"),
    ITEM(1, 57600, "&Neu\tStrg+N"),
    ITEM(1, 57601, "\xC3\x96&ffnen...\tStrg+O"),
    ITEM(1, 57603, "&Speichern\tStrg+S"),
    ITEM(1, 57604, "Speichern &unter..."),
    SEP(1),
    ITEM(1, 57607, "&Drucken...\tStrg+P"),
    ITEM(1, 57609, "Seitenan&sicht"),
    ITEM(1, 57606, "Drucker&einrichtung..."),
    SEP(1),
    ITEM(1, 32816, "Letzte ge\xC3\xB6" "ffnete Datei"),
    SEP(1),
    ITEM(1, 57665, "&Beenden"),
    POPUP(0, "&Bearbeiten"),
    ITEM(1, 57635, "&Ausschneiden\tStrg+X"),
    ITEM(1, 57634, "&Kopieren\tStrg+C"),
    ITEM(1, 57637, "E&inf\xC3\xBCgen\tStrg+V"),
    SEP(1),
    ITEM(1, 32792, "Auswahl &bearbeiten\tLeertaste"),
    ITEM(1, 32793, "Auswahl &l\xC3\xB6schen\tEntf"),
    ITEM(1, 32794, "Liste l\xC3\xB6schen\tStrg+Umschalt+Entf"),
    SEP(1),
    ITEM(1, 2034, "&Zeilenumbruch\tEnter"),
    SEP(1),
    ITEM(1, 2022, "Kommentar &setzen\t+"),
    ITEM(1, 2023, "K&ommentar entfernen\t-"),
    SEP(1),
    ITEM(1, 32805, "Log-Datei l\xC3\xB6schen"),
    POPUP(0, "&Ansicht"),
    ITEM(1, 59392, "&Symbolleiste"),
    ITEM(1, 59393, "&Statusleiste"),
    POPUP(0, "Befehl e&inf\xC3\xBCgen"),
    ITEM(1, 2019, "Verb&indung\tStrg+Umschalt+1"),
    ITEM(1, 2052, "Verbindung &\xC3\xA4ndern"),
    ITEM(1, 2058, "Aktuelle Verbindun&g"),
    ITEM(1, 2028, "Auf Verbindungsaufbau &warten\tStrg+Umschalt+0"),
    SEP(1),
    POPUP(1, "Modul&funktionen"),
    ITEM(2, 2000, "&Download\tStrg+Umschalt+2"),
    ITEM(2, 2001, "&Upload\tStrg+Umschalt+3"),
    ITEM(2, 2024, "Module &l\xC3\xB6schen\tStrg+Umschalt+4"),
    ITEM(2, 2039, "&Modul \xC3\xBC" "berpr\xC3\xBC" "fen\tStrg+Hit+D"),
    ITEM(2, 2084, "&Modulversion ermitteln"),
    ITEM(2, 2073, "&Erstelle JT Update Datei"),
    POPUP(1, "Servi&cefunktionen"),
    ITEM(2, 2002, "&Kaltstart\tStrg+Umschalt+5"),
    ITEM(2, 2003, "&Warmstart\tStrg+Umschalt+6"),
    ITEM(2, 2004, "&Diagnosemodus\tStrg+Umschalt+7"),
    ITEM(2, 2005, "&Stopp\tStrg+Umschalt+8"),
    ITEM(2, 2006, "Speicher &l\xC3\xB6schen\tStrg+Umschalt+9"),
    POPUP(1, "S&PS-Info"),
    ITEM(2, 2031, "CPU - T&yp\tStrg+Umschalt+Y"),
    ITEM(2, 2010, "JT-&Version\tStrg+Umschalt+W"),
    ITEM(2, 2007, "SPS-S&tatus\tStrg+Umschalt+P"),
    ITEM(2, 2057, "&Hardware Info"),
    ITEM(2, 2008, "&Logbuch\tStrg+Umschalt+L"),
    ITEM(2, 2075, "Lo&gger"),
    ITEM(2, 2009, "&Speicherinfo\tStrg+Umschalt+N"),
    POPUP(1, "&Datum/Zeitfunktionen"),
    ITEM(2, 2011, "Datum und &Zeit lesen\tStrg+Umschalt+G"),
    ITEM(2, 2012, "Datum und Zeit &setzen\tStrg+Umschalt+S"),
    POPUP(1, "&Listenfunktionen"),
    ITEM(2, 2013, "&Modulliste\tStrg+Umschalt+M"),
    ITEM(2, 2014, "&Taskliste\tStrg+Umschalt+K"),
    ITEM(2, 2015, "&Variablenliste\tStrg+Umschalt+V"),
    ITEM(2, 2038, "&\xC3\x9C" "bertrage Variablenlistendatei auf CPU\tStrg+Shift+F"),
    POPUP(1, "&Variablenfunktionen"),
    ITEM(2, 2016, "Variable &lesen\tStrg+Umschalt+A"),
    ITEM(2, 2017, "Variable &schreiben\tStrg+Umschalt+I"),
    ITEM(2, 2047, "Variable mit &Anwenderangabe schreiben"),
    ITEM(2, 2066, "&Variablen Watch"),
    POPUP(1, "Sic&hern / Wiederherstellen"),
    ITEM(2, 2071, "Backup &modules from PLC"),
    ITEM(2, 32826, "&Dateien von Compact Flash sichern"),
    ITEM(2, 32831, "Dateien auf Compact Flash &wiederherstellen"),
    POPUP(1, "QAP &Manager"),
    ITEM(2, 2025, "&QAP Manager starten\tStrg+Umschalt+T"),
    ITEM(2, 2026, "QAP Manager s&toppen\tStrg+Umschalt+O"),
    POPUP(1, "JT CF Fun&ktionen"),
    ITEM(2, 2045, "&CF Info holen"),
    ITEM(2, 2043, "Partition(en) &erstellen"),
    ITEM(2, 2044, "Partition &formatieren"),
    POPUP(1, "PC CF F&unktionen"),
    ITEM(2, 2051, "&CF erstellen"),
    ITEM(2, 2049, "&Abbild erstellen"),
    ITEM(2, 2050, "Abbilddatei &von CF erstellen"),
    ITEM(2, 2048, "&Image wiederherstellen"),
    ITEM(2, 2077, "CF &Servicefuntionen"),
    ITEM(1, 2042, "BS im B&TL-Modus \xC3\xBC" "bertragen"),
    ITEM(1, 2061, "Remote Inst&all Structure erzeugen"),
    ITEM(1, 2081, "JT&000 Funktionen"),
    ITEM(1, 32807, "QAP S&napshot"),
    SEP(1),
    POPUP(1, "Allg&emeine Funktionen"),
    ITEM(2, 2021, "&Kommentar\tStrg+Umschalt+Z"),
    ITEM(2, 2018, "&Nachricht\tStrg+Umschalt+E"),
    ITEM(2, 2089, "Message &Box"),
    ITEM(2, 2090, "&Eingabefenster"),
    ITEM(2, 2040, "&Titel\tStrg+Umschalt+J"),
    ITEM(2, 2027, "&Warten\tStrg+Umschalt+U"),
    ITEM(2, 2020, "&Aufruf\tStrg+Umschalt+C"),
    ITEM(2, 2041, "&Include\tStrg+Shift+H"),
    ITEM(2, 2046, "Au&swahl"),
    ITEM(2, 2067, "R\xC3\xBC" "ckgabewert s&etzen"),
    ITEM(2, 2085, "&Variablenwert setzen"),
    ITEM(2, 2086, "&Variablenwert ermitteln"),
    POPUP(1, "Fehler&behandlung"),
    ITEM(2, 2029, "Bei Fehler &fortsetzen\tStrg+Umschalt+R"),
    ITEM(2, 2030, "Bei Fehler a&bbrechen\tStrg+Umschalt+B"),
    ITEM(2, 2059, "Fehler &l\xC3\xB6schen"),
    POPUP(1, "Ver&zweigung"),
    ITEM(2, 2033, "&Sprungmarke\tStrg+Umschalt+Q"),
    ITEM(2, 2032, "&IF -> GOTO\tStrg+Umschalt+X"),
    ITEM(2, 2088, "&GOTO"),
    ITEM(2, 2087, "&Vergleichen"),
    POPUP(1, "Anwenderm&odus"),
    ITEM(2, 2053, "&Men\xC3\xBC" "definition"),
    ITEM(2, 2079, "&Einstellungen f\xC3\xBCr Anwendermodus"),
    POPUP(0, "Sta&rt"),
    ITEM(1, 32790, "&Ausf\xC3\xBChren\tF5"),
    ITEM(1, 32999, "In &Service-Modus ausf\xC3\xBChren\tUmschalt+F5"),
    POPUP(0, "&Extras"),
    ITEM(1, 32798, "&Erstelle CD...\tF8"),
    ITEM(1, 32800, "Erstelle &Compact Flash...\tF9"),
    ITEM(1, 2083, "Erzeuge &JT000 Runtime Struktur...\tUmschalt+F9"),
    ITEM(1, 2060, "Erstelle &Remote Install Struktur...\tF12"),
    SEP(1),
    ITEM(1, 32987, "&Dateien von Compact Flash sichern...\tAlt+F7"),
    ITEM(1, 32988, "Dateien auf Compact Flash &wiederherstellen...\tAlt+F8"),
    SEP(1),
    ITEM(1, 32891, "JT in Boo&tstraploader-Modus \xC3\xBC" "bertragen...\tF10"),
    ITEM(1, 57645, "HDD / C&F Dienstprogramm...\tF11"),
    SEP(1),
    ITEM(1, 32804, "Log-Datei an&zeigen"),
    SEP(1),
    ITEM(1, 32799, "&Optionen\tAlt+F9"),
    POPUP(0, "H&ilfe"),
    ITEM(1, 57646, "&Inhalt"),
    ITEM(1, 57666, "&Index"),
    SEP(1),
    ITEM(1, 57664, "\xC3\x9C" "ber QAP Transfer..."),
};

const MenuItemTemplate kContextMenuItems[] = {
    POPUP(0, "Liste"),
    ITEM(1, 32792, "Auswahl &bearbeiten\tLeertaste"),
    ITEM(1, 32793, "Auswahl &l\xC3\xB6schen\tEntf"),
    ITEM(1, 32794, "Liste l\xC3\xB6schen"),
    SEP(1),
    ITEM(1, 57635, "&Ausschneiden\tStrg+X"),
    ITEM(1, 57634, "&Kopieren\tStrg+C"),
    ITEM(1, 57637, "E&inf\xC3\xBCgen\tStrg+V"),
    SEP(1),
    ITEM(1, 2022, "Kommentar &setzen\t+"),
    ITEM(1, 2023, "K&ommentar entfernen\t-"),
};

#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))
const MenuTemplate kMainMenu = {IDR_MAINFRAME, kMainMenuItems, COUNT(kMainMenuItems)};
const MenuTemplate kContextMenu = {IDR_LIST_CONTEXT, kContextMenuItems, COUNT(kContextMenuItems)};

// Virtual keys of the accelerator table.
enum : WORD {
  K_BACK = 0x08, K_INSERT = 0x2D, K_DELETE = 0x2E, K_F5 = 0x74, K_F6 = 0x75, K_F7 = 0x76, K_F8 = 0x77,
  K_F9 = 0x78, K_F10 = 0x79, K_F11 = 0x7A, K_F12 = 0x7B,
};
#define CTRL (FVIRTKEY | FCONTROL)
#define SHIFT (FVIRTKEY | FSHIFT)
#define CTRLSHIFT (FVIRTKEY | FCONTROL | FSHIFT)
#define ALT (FVIRTKEY | FALT)
const AccelTemplate kAccelerators[] = {
    {CTRL, 'N', 57600},        {CTRL, 'O', 57601},        {CTRL, 'S', 57603},       {CTRL, 'P', 57607},
    {CTRL, 'C', 57634},        {CTRL, K_INSERT, 57634},   {CTRL, 'X', 57635},       {SHIFT, K_DELETE, 57635},
    {CTRL, 'V', 57637},        {SHIFT, K_INSERT, 57637},  {CTRL, 'Z', 57643},       {ALT, K_BACK, 57643},
    {CTRLSHIFT, K_DELETE, 32794}, {FVIRTKEY, K_F5, 32790}, {SHIFT, K_F5, 32999},    {SHIFT, K_F5, 32791},
    {FVIRTKEY, K_F6, 57680},   {SHIFT, K_F6, 57681},      {FVIRTKEY, K_F8, 32798},  {FVIRTKEY, K_F9, 32800},
    {SHIFT, K_F9, 2083},       {FVIRTKEY, K_F10, 32891},  {FVIRTKEY, K_F11, 57645}, {FVIRTKEY, K_F12, 2060},
    {ALT, K_F7, 32987},        {ALT, K_F8, 32988},        {ALT, K_F9, 32799},       {0, '+', 2022},
    {0, '-', 2023},            {CTRLSHIFT, '0', 2028},    {CTRLSHIFT, '1', 2019},   {CTRLSHIFT, '2', 2000},
    {CTRLSHIFT, '3', 2001},    {CTRLSHIFT, '4', 2024},    {CTRLSHIFT, '5', 2002},   {CTRLSHIFT, '6', 2003},
    {CTRLSHIFT, '7', 2004},    {CTRLSHIFT, '8', 2005},    {CTRLSHIFT, '9', 2006},   {CTRLSHIFT, 'A', 2016},
    {CTRLSHIFT, 'B', 2030},    {CTRLSHIFT, 'C', 2020},    {CTRLSHIFT, 'D', 2039},   {CTRLSHIFT, 'E', 2018},
    {CTRLSHIFT, 'F', 2038},    {CTRLSHIFT, 'G', 2011},    {CTRLSHIFT, 'H', 2041},   {CTRLSHIFT, 'I', 2017},
    {CTRLSHIFT, 'J', 2040},    {CTRLSHIFT, 'K', 2014},    {CTRLSHIFT, 'L', 2008},   {CTRLSHIFT, 'M', 2013},
    {CTRLSHIFT, 'N', 2009},    {CTRLSHIFT, 'O', 2026},    {CTRLSHIFT, 'P', 2007},   {CTRLSHIFT, 'Q', 2033},
    {CTRLSHIFT, 'R', 2029},    {CTRLSHIFT, 'S', 2012},    {CTRLSHIFT, 'T', 2025},   {CTRLSHIFT, 'U', 2027},
    {CTRLSHIFT, 'V', 2015},    {CTRLSHIFT, 'W', 2010},    {CTRLSHIFT, 'X', 2032},   {CTRLSHIFT, 'Y', 2031},
    {CTRLSHIFT, 'Z', 2021},
};

const UINT kToolbarMain[] = {57600, 57601, 57603, 0,     57635, 57634, 57637, 0,     32792, 32793, 32794,
                             2034,  0,     2022,  2023,  0,     57607, 0,     32790, 32999, 0,     32798,
                             32800, 2083,  2060,  32987, 32988, 0,     32799, 0,     57646};
const UINT kToolbarCommandList[] = {2019, 2058, 2052, 2028, 0,    2000, 2001, 2073, 2071, 2039, 2084, 2024, 2042, 0,
                                    2002, 2003, 2004, 2005, 2006, 0,    2031, 2010, 2007, 2057, 2008, 2075, 2009, 0,
                                    2011, 2012, 0,    2013, 2014, 2015, 2038, 0,    2016, 2017, 2047, 2066};
const UINT kToolbarGeneral[] = {32807, 0,    2025, 2026, 0,    2045, 2043, 2044, 0,    2051, 2049, 2050, 2048, 2077, 2081,
                                0,     2061, 0,    32826, 32831, 0,   2021, 2018, 2089, 2090, 2040, 2027, 2020, 2041, 2046,
                                2067,  2085, 2086, 0,    2029, 2030, 2059, 0,    2033, 2032, 2088, 2087, 2053, 2079};

}  // namespace

const MenuTemplate* const g_MainMenus[] = {&kMainMenu, &kContextMenu};
const int g_MainMenuCount = 2;
const AccelTableTemplate g_MainAccelerators = {IDR_MAINFRAME, kAccelerators, COUNT(kAccelerators)};
const ToolbarTemplate g_MainToolbars[3] = {
    {IDR_MAINFRAME, "Main", kToolbarMain, COUNT(kToolbarMain), 16, 15},
    {IDR_TOOLBAR_COMMANDLIST, "CommandList", kToolbarCommandList, COUNT(kToolbarCommandList), 16, 15},
    {IDR_TOOLBAR_GENERAL, "GeneralFunctions", kToolbarGeneral, COUNT(kToolbarGeneral), 16, 16},
};

// Sorted by number.
const StringTableEntry g_ShellStrings[] = {
    {9, "Alle Rechte vorbehalten."},
    {130, "Die aktuelle .xcl Datei wurde ge\xC3\xA4ndert.\nWollen Sie die \xC3\x84nderungen speichern?"},
    {159, "Die Datei \"%1\" ist schreibgesch\xC3\xBCtzt. Die Optionen konnten daher nicht abgespeichert werden."},
    {298, "Die angegebene Logdatei \"%1\" wird bereits von einer anderen QAP Transfer Instanz verwendet. Um Probleme "
          "zu vermeiden, muss jede QAP Transfer Instanz eine eigene Logdatei verwenden.\nGeben Sie der Logdatei einen "
          "eindeutigen Namen."},
    {32795, "Es wird empfohlen, den Befehl \"Diagnose\" vor dem Speicherl\xC3\xB6" "schbefehl hinzuzuf\xC3\xBCgen, und den "
            "Befehl \"Kaltstart\" danach.\n Sollte der  Vorgang durchgef\xC3\xBChrt werden?"},
    {32796, "Wollen Sie die gesamte Anweisungsliste l\xC3\xB6schen?"},
    {32806, "Log-Datei \"%1\" nicht gefunden."},
    {32811, "Letzte ge\xC3\xB6" "ffnete Datei"},
    {32813, "F\xC3\xBCr Timeout sind nur Werte zwischen 0 und 3600 erlaubt."},
    {32814, "F\xC3\xBCr Retry Time sind nur Werte zwischen 0 und 3600 erlaubt."},
    {32815, "Befehlsliste"},
    {32820, "Wollen Sie die Log-Datei wirklich l\xC3\xB6schen?"},
    {32825, "Q&V Lindar Net (QAP) ist nicht installiert!\nCD Erstellung abgebrochen."},
    {32839, "Die ge\xC3\xB6" "ffnete Datei ist nicht gespeichert.\nWollen Sie die Datei jetzt speichern?"},
    {32873, "QAP-Befehlsliste (*.xcl)|*.xcl||"},
    {32935, "Es wird empfohlen, den Befehl \"Warmstart\"nach dem Befehl \"CFCreatePart\" hinzuzuf\xC3\xBCgen.\n Ist dies in "
            "Ihrem Sinne?"},
    {32938, "Die Sprungmarke \"%1\" existiert bereits.\nBitte verwenden Sie einen anderen Namen f\xC3\xBCr die Sprungmarke."},
    {32946, "WARNUNG!\nEin oder mehrere Modul(e) sollten ins \"RAM\" oder \"DRAM\" \xC3\xBC" "bertragen werden.\nDies ist "
            "jedoch nicht m\xC3\xB6glich, da diese Module nach einem Neustart der SPS verloren gehen w\xC3\xBCrden. Daher werden "
            "diese Module nicht auf die Compact Flash \xC3\xBC" "bertragen.\n\nWollen Sie fortsetzen?"},
    {32967, "QAP Transfer: Anwendermodus"},
    {32970, "Alle Dateien"},
    {32982, "Die aktuelle .xcl Datei wurde au\xC3\x9F" "erhalb von QAP Transfer ge\xC3\xA4ndert.\nSoll die Datei aktualisiert "
            "werden?"},
    {61443, "Unbenannt"},
};
const int g_ShellStringCount = COUNT(g_ShellStrings);
