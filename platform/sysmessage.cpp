// System message texts for Win32 error codes, from the layer's own table.
#include "platform/sysmessage.h"

#include <cstring>

namespace {
// Turns numeric error codes into fixed German message texts. FormatMessage searches the constant
// table from the start and copies the text with a line end into the caller's buffer.
// SystemMessageText calls it with a local buffer, strips the line end and makes up a numbered text
// when the lookup fails. Nothing is allocated for the table and nothing in it changes, so the only
// shared state touched is the last error, which is set on failure and left alone on success.
struct TSystemMessage {
  DWORD code;
  // Stored without a line end, because FormatMessage appends CR LF itself and counts those two
  // characters in its result.
  const char* text;
};
// The texts as a German system gives them, for every code the layer and the program report.
const TSystemMessage kMessages[] = {
    {1, "Unzulässige Funktion."},
    {2, "Das System kann die angegebene Datei nicht finden."},
    {3, "Das System kann den angegebenen Pfad nicht finden."},
    {4, "Das System kann die Datei nicht öffnen."},
    {5, "Zugriff verweigert"},
    {6, "Das Handle ist ungültig."},
    {7, "Die Speichersteuerblöcke wurden zerstört."},
    {8, "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten."},
    {13, "Die Daten sind unzulässig."},
    {14, "Nicht genügend Speicher verfügbar, um diesen Vorgang abzuschließen."},
    {15, "Das System kann das angegebene Laufwerk nicht finden."},
    {17, "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden."},
    {18, "Es sind keine weiteren Dateien vorhanden."},
    {19, "Der Datenträger ist schreibgeschützt."},
    {21, "Das Gerät ist nicht bereit."},
    {23, "Datenfehler (CRC-Prüfung)."},
    {24, "Das Programm hat einen Befehl ausgegeben, aber die Befehlslänge ist falsch."},
    {25, "Das Laufwerk kann einen bestimmten Bereich oder eine Spur auf dem Datenträger nicht finden."},
    {26, "Auf den angegebenen Datenträger oder die Diskette kann nicht zugegriffen werden."},
    {27, "Das Laufwerk kann den angeforderten Sektor nicht finden."},
    {28, "Der Drucker hat kein Papier mehr."},
    {29, "Das System kann nicht auf das angegebene Gerät schreiben."},
    {30, "Das System kann nicht vom angegebenen Gerät lesen."},
    {31, "Ein an das System angeschlossenes Gerät funktioniert nicht."},
    {32, "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."},
    {33, "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat."},
    {38, "Das Ende der Datei wurde erreicht."},
    {39, "Der Datenträger ist voll."},
    {50, "Die Anforderung wird nicht unterstützt."},
    {53, "Der Netzwerkpfad wurde nicht gefunden."},
    {80, "Die Datei ist vorhanden."},
    {87, "Falscher Parameter."},
    {109, "Die Pipe wurde beendet."},
    {110, "Das System kann das angegebene Gerät oder die angegebene Datei nicht öffnen."},
    {111, "Der Dateiname ist zu lang."},
    {112, "Nicht genügend Speicherplatz auf dem Datenträger."},
    {120, "Diese Funktion wird auf diesem System nicht unterstützt."},
    {122, "Der an einen Systemaufruf übergebene Datenbereich ist zu klein."},
    {123, "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch."},
    {126, "Das angegebene Modul wurde nicht gefunden."},
    {127, "Die angegebene Prozedur wurde nicht gefunden."},
    {145, "Das Verzeichnis ist nicht leer."},
    {161, "Der angegebene Pfad ist ungültig."},
    {170, "Die angeforderte Ressource wird bereits verwendet."},
    {183, "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
    {203, "Die Option konnte vom System nicht gefunden werden."},
    {206, "Der Dateiname oder die Erweiterung ist zu lang."},
    {234, "Weitere Daten sind verfügbar."},
    {259, "Es sind keine weiteren Daten vorhanden."},
    {267, "Der Verzeichnisname ist ungültig."},
    {288, "Es wurde versucht, einen Mutex freizugeben, der nicht im Besitz des Aufrufers ist."},
    {995, "Der E/A-Vorgang wurde wegen eines Threadendes oder einer Anwendungsanforderung abgebrochen."},
    {1052, "Das angeforderte Steuerelement ist für diesen Dienst nicht gültig."},
    {1056, "Eine Instanz des Dienstes wird bereits ausgeführt."},
    {1060, "Der angegebene Dienst ist kein installierter Dienst."},
    {1062, "Der Dienst wurde nicht gestartet."},
    {1106, "Beim Zugriff auf einen neuen Datenträger eines Geräts mit mehreren Datenträgern war die Blockgröße falsch."},
    {1113, "Für das Unicode-Zeichen ist kein entsprechendes Zeichen in der Mehrbyte-Codepage vorhanden."},
    {1117, "Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden."},
    {1223, "Der Vorgang wurde vom Benutzer abgebrochen."},
    {1332, "Es wurde keine Zuordnung von Kontennamen und Sicherheitskennungen durchgeführt."},
    {1359, "Interner Fehler."},
    {1392, "Die Datei oder das Verzeichnis ist beschädigt und nicht lesbar."},
    {1460, "Dieser Vorgang wurde wegen Zeitüberschreitung zurückgegeben."},
    {1921, "Der Name der Datei kann vom System nicht aufgelöst werden."},
};
}  // namespace

DWORD FormatMessage(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPTSTR buffer, DWORD size, void*) {
  // This is the only flag tested. Source, language and arguments are ignored, so the texts come
  // out in German whatever language is asked for.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A linear search in which the first match wins: a second entry with the same code would never
  // be reached. The order of the table does not matter for the result.
  for (const TSystemMessage& m : kMessages) {
    if (m.code != messageId) continue;
    // n covers the text and CR LF but not the NUL. "Falscher Parameter." has 19 characters, so n
    // is 21 and the buffer must hold at least 22. strlen counts bytes, so a letter encoded in
    // several bytes counts as several.
    const size_t n = std::strlen(m.text) + 2;
    // Checked before anything is copied, so a buffer that is too small is left unchanged rather
    // than given a shortened text.
    if (!buffer || size < n + 1) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, m.text, n - 2);
    // Three bytes are copied: CR, LF and the literal's own NUL, which ends the string in the
    // buffer.
    std::memcpy(buffer + n - 2, "\r\n", 3);
    return static_cast<DWORD>(n);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

CString SystemMessageText(DWORD code) {
  // A table text longer than 509 bytes would not fit here with CR LF and NUL, and the caller would
  // get the "Fehler" form instead.
  char text[512] = {};
  // A failed lookup overwrites the thread's last error, so a caller that still needs the old value
  // must read it before this call.
  if (::FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                      nullptr)) {
    CString s = text;
    s.TrimRight();
    return s;
  }
  CString s;
  // Reached for codes the table lacks, including 0: SystemMessageText(0) gives "Fehler 0".
  s.Format("Fehler %u", static_cast<unsigned>(code));
  return s;
}
