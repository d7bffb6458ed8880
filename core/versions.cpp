/*
 * Turns version text into a list of numbers plus an optional suffix, then compares, formats and
 * sorts the results. The two derived forms rewrite their input into dotted numbers and hand it to
 * Parse; copying also goes through text and Parse. Comparing pads copies to equal length, so the
 * operands stay unchanged. The list owns its versions and uses the same comparison for its
 * extremes and its order.
 */
#include "core/versions.h"

#include <cctype>
#include <utility>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of a token, as atoi reads them (no sign: tokens come from a digit-led text).
// Wraps like the unsigned 32-bit field it lands in.
DWORD LeadingNumber(const CString& token) {
  const char* p = token.GetString();
  while (*p == ' ' || *p == '\t') ++p;
  DWORD v = 0;
  for (; IsDigit(*p); ++p) v = v * 10u + static_cast<DWORD>(*p - '0');
  return v;
}

}  // namespace

SWVersion::SWVersion(const SWVersion& other) { Parse(other.GetText()); }

SWVersion& SWVersion::operator=(const SWVersion& other) {
  if (this != &other) {
    CString text = other.GetText();
    Parse(text);
  }
  return *this;
}

void SWVersion::Parse(const char* text) {
  m_Suffix.Empty();
  m_Numbers.RemoveAll();
  CString work(text ? text : "");
  int first = 0;
  while (first < work.GetLength() && !IsDigit(work[first])) ++first;
  work = work.Mid(first);

  // "1.2.3 SP1" splits into "1", "2" and "3 SP1", which give 1, 2 and 3. Empty pieces add no
  // number.
  int pos = 0;
  while (pos < work.GetLength()) {
    int dot = work.Find('.', pos);
    int end = dot < 0 ? work.GetLength() : dot;
    if (end > pos) m_Numbers.Add(LeadingNumber(work.Mid(pos, end - pos)));
    pos = end + 1;
  }

  int lastDot = work.ReverseFind('.');
  int lastBlank = work.ReverseFind(' ');
  // Only a blank after the last dot starts a suffix: "1.2 SP1" yields "SP1", while "5 SP1" has no
  // dot and yields none.
  if (lastDot >= 0 && lastBlank > lastDot) {
    m_Suffix = work.Mid(lastBlank + 1);
    m_Suffix.Trim(' ');
  }
}

void SWVersion::PadTo(int n) {
  while (m_Numbers.GetSize() < n) m_Numbers.Add(0);
}

CString SWVersion::GetNumberText() const {
  CString s;
  for (int i = 0; i < m_Numbers.GetSize(); ++i) {
    if (i) s += '.';
    s.AppendFormat("%u", static_cast<unsigned>(m_Numbers[i]));
  }
  return s;
}

CString SWVersion::GetText() const {
  CString s = GetNumberText();
  if (!m_Suffix.IsEmpty()) {
    s += ' ';
    s += m_Suffix;
  }
  return s;
}

int SWVersion::Compare(const SWVersion& other) const {
  SWVersion a(*this);
  SWVersion b(other);
  int n = a.GetCount() > b.GetCount() ? a.GetCount() : b.GetCount();
  // Padding makes "1.2" equal to "1.2.0". The suffix counts only when all numbers match.
  a.PadTo(n);
  b.PadTo(n);
  if (a.GetNumberText() != b.GetNumberText()) {
    for (int i = 0; i < n; ++i) {
      if (a.m_Numbers[i] > b.m_Numbers[i]) return 1;
      if (a.m_Numbers[i] < b.m_Numbers[i]) return 2;
    }
  }
  int c = a.m_Suffix.CompareNoCase(b.m_Suffix);
  return c > 0 ? 1 : (c < 0 ? 2 : 0);
}

JTVersion::JTVersion(const char* text) {
  CString t(text ? text : "");
  t.MakeUpper();
  if (!t.IsEmpty() && std::isalpha(static_cast<unsigned char>(t[0]))) {
    int letter = static_cast<unsigned char>(t[0]);
    t = t.Mid(1);
    t.AppendFormat(".%d", letter - 64);
  }
  Parse(t);
  PadTo(3);
  // Y is letter 25, so "Y0.00" arrives as 0, 0, 25 and becomes the maximum, which GetShortText
  // prints as "Y0.00" again.
  if (m_Numbers[0] == 0 && m_Numbers[1] == 0 && m_Numbers[2] == 25 && GetCount() == 3) {
    Parse("99.99.99");
  }
}

CString JTVersion::GetFormattedText() const {
  CString s;
  s.Format("%02u.%02u.%02u", static_cast<unsigned>(m_Numbers[0]), static_cast<unsigned>(m_Numbers[1]),
           static_cast<unsigned>(m_Numbers[2]));
  return s;
}

CString JTVersion::GetShortText() const {
  if (IsMaximum()) return CString("Y0.00");
  CString letter;
  letter.Format("%c", static_cast<char>(m_Numbers[2] + 64));
  CString s;
  s.Format("%s%u.%02u", letter.GetString(), static_cast<unsigned>(m_Numbers[0]),
           static_cast<unsigned>(m_Numbers[1]));
  return s;
}

bool JTVersion::IsMaximum() const {
  return GetCount() >= 3 && m_Numbers[0] == 99 && m_Numbers[1] == 99 && m_Numbers[2] == 99;
}

QVModuleVersion::QVModuleVersion(const char* text) {
  CString t(text ? text : "");
  // A text such as "2.1.3" also fits this test and becomes "2.1..3", but Parse skips the empty
  // piece, so it still reads 2, 1, 3.
  if (t.GetLength() == 5 && t[1] == '.') t.Insert(4, '.');
  Parse(t);
  PadTo(3);
}

CString QVModuleVersion::GetFormattedText() const {
  CString s;
  s.Format("%u.%02u.%u", static_cast<unsigned>(m_Numbers[0]), static_cast<unsigned>(m_Numbers[1]),
           static_cast<unsigned>(m_Numbers[2]));
  return s;
}

// Takes ownership of the pointer. The extremes are copies, so they outlast RemoveAll until the
// next Add to the empty list replaces both.
void CVersionList::Add(SWVersion* version) {
  if (!version) return;
  if (IsEmpty()) {
    m_Highest = *version;
    m_Lowest = *version;
  } else if (version->IsGreaterThan(m_Highest)) {
    m_Highest = *version;
  } else if (version->IsLessThan(m_Lowest)) {
    m_Lowest = *version;
  }
  CPtrArray::Add(version);
}

void CVersionList::RemoveAll() {
  for (int i = 0; i < GetSize(); ++i) delete GetVersion(i);
  CPtrArray::RemoveAll();
}

void CVersionList::Sort(int swapWhen) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 1; i < GetSize(); ++i) {
      // With 1 the pair swaps when the earlier version is greater, giving ascending order. Equal
      // pairs return 0 and never swap, so the loop ends and ties keep their order.
      if (GetVersion(i - 1)->Compare(*GetVersion(i)) == swapWhen) {
        std::swap(ElementAt(i - 1), ElementAt(i));
        swapped = true;
      }
    }
  }
}
