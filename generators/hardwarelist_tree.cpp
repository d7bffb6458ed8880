// The hardware tree: a controller's hardware-information reply turned into one text line per
// module position, sorted by slot, listed to the run's output and to a file.
//
// The reply comes from the controller: every entry is checked against the bytes that are left,
// and the decoding stops at the end of the data, at an entry kind it does not know, and at a
// block whose length would not move the read position forward.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "generators/hardwarelist.h"
#include "platform/files.h"
#include "platform/byteorder.h"

namespace {

// The decoder's state across the entries of one reply.
struct TTreeDecoder {
  const CHardwareList& list;
  const BYTE* data;
  size_t length;
  int headerFamily;
  CStringArray& lines;

  THWListEntry key{};
  CString line;
  CString description;
  int slot = 0;
  int subSlot = -1;  // -1: none known in this block
  int state7994 = 0;
  int state7989 = 0;
  CString ioKind;
  int lastCanSlot = -1;
  int canCounter = 0;
  int cpuMarker = -1;

  TTreeDecoder(const CHardwareList& l, const BYTE* d, size_t n, int family, CStringArray& out)
      : list(l), data(d), length(n), headerFamily(family), lines(out) {}

  CString Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    return text;
  }
  void AddNamedLine(const CString& text) { lines.Add(text + " : " + list.FindModuleName(key)); }

  // Decodes the entry at pos. Returns the position of the next entry, or 0 when the decoding
  // ends here (every entry takes at least one byte, so a real next position is never 0).
  size_t Entry(size_t pos, int index);
  size_t ModuleBlock(size_t pos, int index, bool* addLine);
  void SubRecords(size_t pos, size_t end, int subtype);
  void Station(int station, int subtype);
};


size_t TTreeDecoder::Entry(size_t pos, int index) {
  std::memset(&key, 0, sizeof key);
  key.family = headerFamily;
  key.type = -1;
  line.Empty();
  description.Empty();
  if (cpuMarker > 1)
    cpuMarker = -1;
  else if (cpuMarker >= 0)
    ++cpuMarker;

  const size_t left = length - pos;
  const BYTE* p = data + pos;
  const int tag = p[0];
  size_t next = 0;
  bool addLine = true;
  switch (tag & 0xF0) {
    case 0x10:
    case 0x20: {
      if (left < 6) return 0;
      const bool is7994 = (tag & 0xF0) == 0x10;
      int& state = is7994 ? state7994 : state7989;
      key.modno = p[2];
      int expansion = static_cast<signed char>(p[4]);
      if (expansion == 0 && state == 3) expansion = 4;
      if (expansion != 0) {
        line = Format("%sEXPANSION%d.SL%d", is7994 ? "7994" : "7989", expansion, p[5]);
        state = expansion;
      } else {
        line = Format("SL%d", p[5]);
      }
      next = pos + 6;
      break;
    }
    case 0x30: {
      if (left < 6) return 0;
      const int module = p[1];
      const int type = (p[2] << 8) | p[3];
      key.modno = module;
      if (type != 0xFFFF) {
        key.type = type;
        key.modno = -2;
      }
      if (p[4] & 1)
        key.isCpu = 1;
      else
        key.isSystem = 1;
      const int s = p[5];
      if (headerFamily == 2 && (module == 1 || module == 2 || module == 174)) {
        line = Format("S%d", s);
        cpuMarker = 0;
      } else if (s == 16 && module == 2) {
        line = "SL0";
      } else {
        line = Format("SL%d", s);
      }
      slot = s;
      next = pos + 6;
      break;
    }
    case 0x40:
    case 0x50:
      if (left < 6) return 0;
      key.modno = p[2];
      line = Format("RIO.ST%d.SL%d", p[4], p[5]);
      next = pos + 6;
      break;
    case 0x60: {
      if (left < 4) return 0;
      const size_t count = p[1];
      key.modno = p[2];
      const int s = p[3];
      if (count == 0) {
        line = Format("SL%d", s);
        next = pos + 4;
        break;
      }
      if (left < 4 + 2 * count) return 0;
      for (size_t i = 0; i < count; ++i) {
        key.modno = p[4 + 2 * i];
        key.slotFlag = 1;
        AddNamedLine(Format("SL%d.SS%d", s, p[5 + 2 * i]));
      }
      return pos + 4 + 2 * count;
    }
    case 0x70: {
      if (left < 6) return 0;
      const size_t count = p[1];
      key.modno = p[2];
      const int station = p[4], s = p[5];
      if (count == 0) {
        line = Format("RIO.ST%d.SL%02d", station, s);
        next = pos + 6;
        break;
      }
      if (left < 6 + 2 * count) return 0;
      for (size_t i = 0; i < count; ++i) {
        key.modno = p[6 + 2 * i];
        AddNamedLine(Format("RIO.ST%d.SL%d.SS%d", station, s, p[7 + 2 * i]));
      }
      return pos + 6 + 2 * count;
    }
    case 0x80:
      if (left < 4) return 0;
      key.modno = p[1];
      key.slotFlag = 1;
      if (cpuMarker == 1) {
        line = Format("S%d.SS%d", slot, p[3]);
        key.family = 1;
        cpuMarker = -1;
      } else {
        line = Format("SL%d.SS%d", slot, p[3]);
      }
      next = pos + 4;
      break;
    case 0xF0:
      next = ModuleBlock(pos, index, &addLine);
      if (next == 0) return 0;
      break;
    default:
      // A kind the format does not have: the rest of the reply cannot be placed.
      return 0;
  }
  if (addLine) {
    if (key.modno == -1) {
      if (!description.IsEmpty()) lines.Add(line + " : " + description);
    } else if (key.modno != 192 && key.modno != 33554432) {
      AddNamedLine(line);
    }
  }
  return next;
}

size_t TTreeDecoder::ModuleBlock(size_t pos, int index, bool* addLine) {
  const BYTE* p = data + pos;
  const size_t left = length - pos;
  size_t blockLength = p[0] & 0x0F;
  size_t header = 1;
  if (blockLength == 0x0F) {
    if (left < 2) return 0;
    blockLength = p[1];
    header = 2;
  }
  if (left < header + 1) return 0;
  const int family = p[header];
  if (family == 255) return 0;
  if (left < header + 6) return 0;
  const int subtype = p[header + 1];
  const int module = static_cast<int>(GetBE32(p + header + 2));
  key.family = family;
  key.modno = module;
  if (family == 6 || (family == 5 && (subtype == 8 || (subtype == 3 && module == 247) ||
                                      (subtype == 2 && module == 5855)))) {
    *addLine = false;
    return pos + header + 8;
  }
  if (subtype == 0) {
    *addLine = false;
    if (index == 0) return pos + header + 6;
    if (p[header + 5] == 16 && left > header + 6) {
      const int which = p[header + 6];
      if (which == 0) ++state7989;
      if (which == 1) ++state7994;
    }
    // A block shorter than its own header would not move on: the reply ends here.
    if (blockLength < 3) return 0;
    return pos + header + blockLength - 2;
  }
  if (subtype == 1) key.isCpu = 1;
  if (subtype == 2) {
    if (module == 42)
      key.isCpu = 1;
    else
      key.isSystem = 1;
  }
  if (subtype == 3 && family == 10) ioKind = "K7KIO";
  if (subtype == 5) ioKind = "CANIO";
  if (subtype == 6) ioKind = "FASTLINKIO";
  slot = 0;
  subSlot = -1;
  // The sub-records run up to L bytes from the tag (L counts the block's header too).
  // A block that runs past the data is incomplete: the reply ends in front of it.
  size_t end = pos + blockLength;
  if (end > length) return 0;
  SubRecords(pos + header + 6, end, subtype);
  if (family == 2 && subtype == 3 && (module == 192 || module == 197)) {
    lastCanSlot = slot;
    canCounter = 1;
  }
  return std::max(end, pos + header + 6);
}

void TTreeDecoder::SubRecords(size_t q, size_t end, int subtype) {
  while (q < end) {
    const int tag = data[q];
    const size_t n = tag & 0x0F;
    if (end - q - 1 < n) return;
    DWORD value = 0;
    if (n <= 4)
      for (size_t i = n; i > 0; --i) value = (value << 8) | data[q + i];
    q += 1 + n;
    const int v = static_cast<int>(value);
    switch (tag & 0xF0) {
      case 0x00:
        line += value == 16 ? CString("SL0") : Format("SL%d", v);
        slot = v;
        break;
      case 0x20:
        if (value != 0) {
          if (state7994 != 0)
            line.Insert(0, Format("7994EXPANSION%d.", v));
          else if (state7989 != 0)
            line.Insert(0, Format("7989EXPANSION%d.", v));
        } else if (state7994 == 4) {
          line.Insert(0, "7994EXPANSION4.");
        } else if (state7989 == 4) {
          line.Insert(0, "7989EXPANSION4.");
        }
        break;
      case 0x30: {
        key.slotFlag = 1;
        key.isSystem = 0;
        CString name = list.FindModuleName(key);
        int sl = line.Find("SL");
        if (name.Left(4) == "6HW2" && sl >= 0) {
          line = line.Left(sl) + Format(".SS%d", v);
        } else if (name.Left(5) == "K79HW") {
          line += Format(".SS%d", v);
          subSlot = v;
        } else if (!ioKind.IsEmpty()) {
          subSlot = v;
        } else {
          line += Format(".SS%d", v);
        }
        break;
      }
      case 0x90:
        Station(v, subtype);
        break;
      default:
        break;
    }
  }
}

void TTreeDecoder::Station(int station, int subtype) {
  const CString familyName = CHardwareList::GetFamilyName(key.family);
  if (ioKind == "K7KIO") {
    if (subSlot >= 0) {
      line = Format("%s.ST%03d.SS%d", familyName.GetString(), station, subSlot);
    } else {
      line = Format("%s.ST%03d", familyName.GetString(), station);
      key.slotFlag = 0;
    }
    return;
  }
  const bool can = ioKind == "CANIO";
  if (!can && ioKind != "FASTLINKIO") return;
  if ((can && subtype == 5) || (!can && subtype == 6)) slot = 0;
  if (!can && key.family < 1) {
    line = Format("%s.ST%03d", familyName.GetString(), station);
    description = "Generic Fastlink Station";
    return;
  }
  CString suffix;
  if (slot == lastCanSlot) {
    key.slotFlag = 1;
    suffix = Format(".SS%d", canCounter++);
  } else {
    lastCanSlot = slot;
    canCounter = 1;
  }
  if (can)
    line = Format("%sCANIO.ST%02d.SL%d%s", familyName.GetString(), station, slot, suffix.GetString());
  else
    line = Format("%sFASTLINKIO.ST%03d.SL%d%s", key.family == 10 ? "" : familyName.GetString(), station, slot,
                  suffix.GetString());
}

// The line with the digits after its first "SL" and its first "Node" padded to five places, so
// slot 2 sorts before slot 10.
CString SortKey(const CString& text) {
  CString k = text;
  for (const char* mark : {"SL", "Node"}) {
    int at = k.Find(mark);
    if (at < 0) continue;
    int start = at + static_cast<int>(std::strlen(mark));
    int stop = start;
    while (stop < k.GetLength() && k[stop] != ' ' && k[stop] != '.' && k[stop] != ':') ++stop;
    if (stop - start < 5) k.Insert(start, CString('0', 5 - (stop - start)));
  }
  return k;
}

}  // namespace

void CHardwareList::WriteOut(const CString& text) const {
  if (m_Output) m_Output->WriteOutput(text);
}

void CHardwareList::BuildHardwareTree(const BYTE* data, int length, const THWInfoHeader& header) {
  m_TreeLines.RemoveAll();
  CString first;
  first.Format("Family : %s", GetFamilyName(header.family).GetString());
  m_TreeLines.Add(first);
  if (!data || length <= 0) return;
  TTreeDecoder decoder(*this, data, static_cast<size_t>(length), header.family, m_TreeLines);
  size_t pos = 0;
  for (int i = 0; i < header.count && pos < decoder.length; ++i) {
    pos = decoder.Entry(pos, i);
    if (pos == 0) break;
  }
}

void CHardwareList::SortTreeLines() {
  const int n = m_TreeLines.GetSize();
  if (n < 3) return;
  // Adjacent swaps of a bubble sort until none is left give the stable order of the keys.
  std::vector<CString> keys(static_cast<size_t>(n));
  std::vector<int> order(static_cast<size_t>(n - 1));
  for (int i = 1; i < n; ++i) keys[static_cast<size_t>(i)] = SortKey(m_TreeLines[i]);
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::strcmp(keys[static_cast<size_t>(a)].GetString(), keys[static_cast<size_t>(b)].GetString()) < 0;
  });
  CStringArray sorted;
  sorted.Add(m_TreeLines[0]);
  for (int i : order) sorted.Add(m_TreeLines[i]);
  m_TreeLines.RemoveAll();
  for (int i = 0; i < sorted.GetSize(); ++i) m_TreeLines.Add(sorted[i]);
}

CString CHardwareList::GetSlotText(LPCTSTR slot) {
  SortTreeLines();
  CString fileText;
  CString result;
  CString wanted = slot ? slot : "";
  if (wanted.CompareNoCase("ALL") == 0) {
    for (int i = 0; i < m_TreeLines.GetSize(); ++i) {
      WriteOut(m_TreeLines[i]);
      fileText += m_TreeLines[i] + "\r\n";
    }
  } else {
    wanted.Trim(" \t");
    CString prefix = wanted + " : ";
    result = "N/A";
    for (int i = 0; i < m_TreeLines.GetSize(); ++i) {
      if (m_TreeLines[i].Left(prefix.GetLength()) == prefix) {
        result = m_TreeLines[i].Mid(prefix.GetLength());
        break;
      }
    }
    WriteOut(result);
    fileText = result + "\r\n";
  }
  // The file replaces an older one only when it is written whole.
  m_OutputFileWritten =
      m_OutputFile.IsEmpty() || WriteFileAtomically(m_OutputFile, fileText.GetString(), fileText.GetLength());
  return result;
}
