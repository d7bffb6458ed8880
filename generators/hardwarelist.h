// The hardware list: the controller modules named by family and module number, read from
// "HWList.txt" in the binary folder, written from a folder of hardware-configuration files
// (".hwc"), and used to turn a controller's hardware-information reply into sorted text lines,
// one per module position.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/outputsink.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// One record of the list (zero-filled when created).
struct THWListEntry {
  char name[192];  // NUL-terminated, at most 191 characters
  int family;      // family code; -1 while not yet known during generation
  int modno;       // module number; -1 not yet known, -2 given by type instead
  int type;        // type number; -1 not yet known
  int isCpu;
  int isSystem;
  int slotFlag;    // the module sits in a slot of another module
};

// The three 32-bit values in front of a hardware-information reply (little-endian).
struct THWInfoHeader {
  int32_t count;     // entries that follow
  int32_t reserved;  // not used
  int32_t family;    // family code of the controller
};

class CHardwareList {
public:
  CHardwareList();
  ~CHardwareList();
  CHardwareList(const CHardwareList&) = delete;
  CHardwareList& operator=(const CHardwareList&) = delete;

  // ---- the list ---------------------------------------------------------------------------------
  // Replaces the records by those of the file; a missing or unreadable file leaves none.
  void Load(LPCTSTR path);
  // Writes the list file from every ".hwc" file of the folder (worker thread of the generation
  // dialog); the cancel flag stops it between lines and files.
  void Generate(LPCTSTR folder, LPCTSTR outputFile);
  void CancelGenerate() { m_Cancel = 1; }
  void Clear();
  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  const THWListEntry& GetEntry(int index) const { return *m_Entries[static_cast<size_t>(index)]; }

  static CString GetFamilyName(int code);
  // The name of the first record with this module number, or the empty text.
  CString GetNameByModuleNumber(int modno) const;
  // The name for a key built from a controller reply, "N/A" when no record matches.
  CString FindModuleName(const THWListEntry& key) const;

  // ---- tree lines of a hardware-information reply -----------------------------------------------
  // Where the tree lines go (the run's output list; none: they are not written).
  void SetOutput(IOutputSink* output) { m_Output = output; }
  void SetOutputFile(LPCTSTR path) { m_OutputFile = path ? path : ""; }
  // Replaces the tree lines by those of the reply's entry bytes.
  void BuildHardwareTree(const BYTE* data, int length, const THWInfoHeader& header);
  void SortTreeLines();
  // "ALL" (any case): lists every line and returns the empty text; otherwise the text of the line
  // of that position, "N/A" when none. Writes to the output list and the output file.
  CString GetSlotText(LPCTSTR slot);
  // Whether the last GetSlotText wrote its output file whole (TRUE when none was set).
  BOOL OutputFileWritten() const { return m_OutputFileWritten; }
  const CStringArray& GetTreeLines() const { return m_TreeLines; }

private:
  void WriteOut(const CString& text) const;

  std::atomic<int> m_Cancel{0};
  std::vector<THWListEntry*> m_Entries;
  CStringArray m_TreeLines;
  IOutputSink* m_Output = nullptr;
  CString m_OutputFile;
  BOOL m_OutputFileWritten = TRUE;
};

// The program's one hardware list.
extern CHardwareList g_HardwareList;
