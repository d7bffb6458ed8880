// The strings of the controller variables: value checks, the variable commands and the variable
// lists (sorted by number).
#include "resources/tables.h"

const StringTableEntry g_VariableStrings[] = {
    {1, "Der angegebene Dateiname \"%1\" darf nicht gleich dem Namen der Logdatei sein!"},
    {140, "Die Variable \"%1\" wurde in der angeführten Datei \"%2\" nicht gefunden."},
    {147, "Name"},
    {151, "Typ"},
    {154, "Gültigkeitsbereich"},
    {156, "Wert"},
    {158, "%1: Variable \"%1\" ist eine Strukturvariable. Strukturvariablen werden vom Variablen watch nicht unterstützt."},
    {160, "Watch sch&ließen und\n Ablauf fortsetzen"},
    {161, "%1: Variable \"%1\" ist eine Feldvariable. Feldvariablen werden vom Variablen Watch nicht unterstützt."},
    {162, "Watch sch&ließen"},
    {163, "%1: Task \"%2\" existiert auf der SPS nicht (%3)."},
    {165, "%1: Variable \"%1\" existiert auf der SPS nicht (%2)."},
    {300, "Sie haben einen ungültigen Wert für eine SINT Variable eingegeben.\n\nGültiger Bereich für SINT Variablen: -128 bis 127"},
    {301, "Sie haben einen ungültigen Wert für eine INT Variable eingegeben.\n\nGültiger Bereich für INT Variablen: -32768 bis 32767"},
    {302, "Sie haben einen ungültigen Wert für eine DINT Variable eingegeben.\n\nGültiger Bereich für DINT Variablen: -2147483648 bis 2147483647"},
    {303, "Sie haben einen ungültigen Wert für eine USINT Variable eingegeben.\n\nGültiger Bereich für USINT Variablen: 0 bis 255"},
    {304, "Sie haben einen ungültigen Wert für eine UINT Variable eingegeben.\n\nGültiger Bereich für UINT Variablen: 0 bis 65535"},
    {305, "Sie haben einen ungültigen Wert für eine UDINT Variable eingegeben.\n\nGültiger Bereich für UDINT Variablen: 0 bis 4294967295"},
    {306, "Sie haben einen ungültigen Wert für eine BOOL Variable eingegeben.\n\nGültige Werte für BOOL Variablen sind: 1, 0, TRUE und FALSE"},
    {307, "Sie haben einen ungültigen Wert für eine REAL Variable eingegeben.\n\nGültiger Bereich für REAL Variablen: -3.4E38 bis 3.4E38"},
    {308, "Sie haben einen ungültigen Wert für eine LREAL Variable eingegeben.\n\nGültiger Bereich für LREAL Variablen: -1.79769313486231E308 bis 1.79769313486231E308"},
    {309, "Sie haben einen ungültigen Wert für eine TIME Variable eingegeben.\n\nGültiger Bereich für TIME Variablen: T#-24d_20h_31m_23s_648ms bis T#24d_20h_31m_23s_647ms"},
    {310, "Sie haben einen ungültigen Wert für eine DATE_AND_TIME Variable eingegeben.\n\nGültiger Bereich für DATE_AND_TIME Variablen: DT#1970-01-01-00:00:00 bis DT#2106-02-07-06:28:15"},
    {2063, "VariableList ERROR: One or more variables couldn't be read. Please check output or log file for more information."},
    {32909, "Vorlagedatei \"%1\" existiert nicht."},
    {32910, "Variable \"%1\" existiert nicht."},
    {32957, "OK"},
    {32958, "FEHLGESCHLAGEN"},
    {32960, "Variablenliste holen..."},
    {32961, "Variablenwerte werden gelesen..."},
    {32962, "Task \"%1\" nicht vorhanden."},
    {32972, "Fehler: Eine oder mehrere Variablen konnten nicht richtig beschrieben werden."},
};
const int g_VariableStringCount = static_cast<int>(sizeof(g_VariableStrings) / sizeof(g_VariableStrings[0]));
