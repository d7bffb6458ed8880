// Internal to the command-line readers: one line with the positions of its double quotes, taken once,
// so that every argument of a line is found in constant time and a whole line is read in time linear
// in its length.
#pragma once
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/cstring.h"

class CXclArgs {
public:
  // The argument rules of keyword (compared case-insensitively); keyword null: the line's own
  // (ExtractKeyword).
  explicit CXclArgs(const CString& line, const char* keyword = nullptr);

  const CString& Line() const { return m_Line; }
  int QuoteCount() const { return static_cast<int>(m_Quotes.size()); }
  int Count() const { return QuoteCount() / 2; }

  // Argument n by the rule of the keyword (general, Remark/Message/Title, Menu, Call). out is emptied
  // first; FALSE when missing.
  bool Get(int n, CString& out) const;
  // General rule only.
  bool GetGeneral(int n, CString& out) const;

  // A required argument into a field: false when missing or longer than the field holds.
  template <size_t N>
  bool Req(int n, char (&field)[N]) const {
    CString s;
    return Get(n, s) && Copy(s, field);
  }
  // An optional argument into a field: false only when it is present and too long. *present tells
  // whether it was there.
  template <size_t N>
  bool Opt(int n, char (&field)[N], bool* present = nullptr) const {
    CString s;
    bool got = Get(n, s);
    if (present) *present = got;
    return !got || Copy(s, field);
  }

  // Copies text into a field; false (field empty) when it does not fit with its terminator.
  template <size_t N>
  static bool Copy(const CString& text, char (&field)[N]) {
    size_t len = static_cast<size_t>(text.GetLength());
    if (len >= N) {
      field[0] = 0;
      return false;
    }
    std::memcpy(field, text.GetString(), len);
    field[len] = 0;
    return true;
  }

private:
  enum Rule { kGeneral, kWholeText, kMenu, kCall };
  bool Span(size_t from, size_t to, CString& out) const; // text strictly between positions from and to
  bool CallHasOptions() const;

  const CString& m_Line;
  std::vector<size_t> m_Quotes;
  Rule m_Rule = kGeneral;
  int m_Commas = 0;
};

// Case-insensitive (ASCII) helpers of the readers.
bool XclEqualNoCase(const CString& a, const char* b);
bool XclStartsNoCase(const char* text, const char* prefix);
// Position of the first case-insensitive occurrence of pattern at or after start, or -1.
int XclFindNoCase(const CString& text, const char* pattern, int start = 0);
