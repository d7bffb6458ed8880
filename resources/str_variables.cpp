// The strings of the controller variables: value checks, the variable commands and the variable
// lists (sorted by number).
#include "resources/dlg_variables.h"
#include "resources/str_variables.h"
#include "resources/tables.h"

// The ranges in the IDS_INVALID_ texts are wording only and must agree with the code that checks
// the values. The integer ranges are those of 8, 16 and 32 bits, signed or unsigned. TIME is a
// signed 32-bit count of milliseconds: 24 days, 20 h, 31 min, 23 s and 647 ms make 2147483647, and
// the negative end reaches one further, to 648 ms. DATE_AND_TIME is an unsigned 32-bit count of
// seconds from 1970, whose largest value, 4294967295, falls on 2106-02-07 at 06:28:15. The REAL
// bound is rounded down from about 3.4028E38.
const StringTableEntry g_VariableStrings[] = {
    {IDS_VARLIST_FILE_IS_LOGFILE, "Der angegebene Dateiname \"%1\" darf nicht gleich dem Namen der Logdatei sein!"},
    {IDS_VARIABLE_NOT_IN_FILE, "Die Variable \"%1\" wurde in der angeführten Datei \"%2\" nicht gefunden."},
    {IDS_WATCH_COL_NAME, "Name"},
    {IDS_WATCH_COL_TYPE, "Typ"},
    {IDS_WATCH_COL_SCOPE, "Gültigkeitsbereich"},
    {IDS_WATCH_COL_VALUE, "Wert"},
    {IDS_WATCH_STRUCT_UNSUPPORTED, "%1: Variable \"%1\" ist eine Strukturvariable. Strukturvariablen werden vom Variablen watch nicht unterstützt."},
    {IDS_WATCH_CLOSE_AND_CONTINUE, "Watch sch&ließen und\n Ablauf fortsetzen"},
    {IDS_WATCH_ARRAY_UNSUPPORTED, "%1: Variable \"%1\" ist eine Feldvariable. Feldvariablen werden vom Variablen Watch nicht unterstützt."},
    {IDS_WATCH_CLOSE, "Watch sch&ließen"},
    {IDS_WATCH_TASK_MISSING, "%1: Task \"%2\" existiert auf der SPS nicht (%3)."},
    {IDS_WATCH_VARIABLE_MISSING, "%1: Variable \"%1\" existiert auf der SPS nicht (%2)."},
    {IDS_INVALID_SINT, "Sie haben einen ungültigen Wert für eine SINT Variable eingegeben.\n\nGültiger Bereich für SINT Variablen: -128 bis 127"},
    {IDS_INVALID_INT, "Sie haben einen ungültigen Wert für eine INT Variable eingegeben.\n\nGültiger Bereich für INT Variablen: -32768 bis 32767"},
    {IDS_INVALID_DINT, "Sie haben einen ungültigen Wert für eine DINT Variable eingegeben.\n\nGültiger Bereich für DINT Variablen: -2147483648 bis 2147483647"},
    {IDS_INVALID_USINT, "Sie haben einen ungültigen Wert für eine USINT Variable eingegeben.\n\nGültiger Bereich für USINT Variablen: 0 bis 255"},
    {IDS_INVALID_UINT, "Sie haben einen ungültigen Wert für eine UINT Variable eingegeben.\n\nGültiger Bereich für UINT Variablen: 0 bis 65535"},
    {IDS_INVALID_UDINT, "Sie haben einen ungültigen Wert für eine UDINT Variable eingegeben.\n\nGültiger Bereich für UDINT Variablen: 0 bis 4294967295"},
    {IDS_INVALID_BOOL, "Sie haben einen ungültigen Wert für eine BOOL Variable eingegeben.\n\nGültige Werte für BOOL Variablen sind: 1, 0, TRUE und FALSE"},
    {IDS_INVALID_REAL, "Sie haben einen ungültigen Wert für eine REAL Variable eingegeben.\n\nGültiger Bereich für REAL Variablen: -3.4E38 bis 3.4E38"},
    {IDS_INVALID_LREAL, "Sie haben einen ungültigen Wert für eine LREAL Variable eingegeben.\n\nGültiger Bereich für LREAL Variablen: -1.79769313486231E308 bis 1.79769313486231E308"},
    {IDS_INVALID_TIME, "Sie haben einen ungültigen Wert für eine TIME Variable eingegeben.\n\nGültiger Bereich für TIME Variablen: T#-24d_20h_31m_23s_648ms bis T#24d_20h_31m_23s_647ms"},
    {IDS_INVALID_DATE_AND_TIME, "Sie haben einen ungültigen Wert für eine DATE_AND_TIME Variable eingegeben.\n\nGültiger Bereich für DATE_AND_TIME Variablen: DT#1970-01-01-00:00:00 bis DT#2106-02-07-06:28:15"},
    {IDS_VARLIST_READ_ERROR, "VariableList ERROR: One or more variables couldn't be read. Please check output or log file for more information."},
    {IDS_TEMPLATE_FILE_MISSING, "Vorlagedatei \"%1\" existiert nicht."},
    {IDS_VARIABLE_MISSING, "Variable \"%1\" existiert nicht."},
    {IDS_RESULT_OK, "OK"},
    {IDS_RESULT_FAILED, "FEHLGESCHLAGEN"},
    {IDS_VARLIST_GETTING, "Variablenliste holen..."},
    {IDS_VARLIST_READING, "Variablenwerte werden gelesen..."},
    {IDS_TASK_MISSING, "Task \"%1\" nicht vorhanden."},
    {IDS_VARIABLE_WRITE_FAILED, "Fehler: Eine oder mehrere Variablen konnten nicht richtig beschrieben werden."},
};
// Counts the entries above, whose argument lists are not interchangeable. In the watch texts the
// detail in brackets is %3 when the task is missing, because %2 is the task, but %2 when the
// variable is missing. There, and in the texts for structures and arrays, %1 appears twice, as the
// start of the message and as the quoted name, so one argument fills both places. The two closing
// captions share the access key l and are alternatives for one button position at most.
const int g_VariableStringCount = static_cast<int>(sizeof(g_VariableStrings) / sizeof(g_VariableStrings[0]));
