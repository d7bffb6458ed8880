// The command-list scanner: the module scan, the target scan and the boot ROM table.
#include "engine/scan/xclscanner.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "compactflash/jtupdatefile.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/qvnames.h"
#include "core/textutil.h"
#include "core/ui/filetexts.h"
#include "core/ui/genericdlgs.h"
#include "core/versions.h"
#include "engine/parse/listreader.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

// Flattens a command list and its Includes into lines that keep the folder of their own file, and
// answers every scan from that one vector. LinesOf holds the vector until SetFilePath is called or
// another file is asked for. The module scan walks it and collects Download files with a memory
// type; the target scan walks it with one TargetScan record and then lets EvaluateTarget open the
// update file found. A name's position in this table is the target index, and the family table and
// GetBootRomFileName use such positions as plain numbers, so entries must keep their places.
const char* const g_TargetNames[XCL_TARGET_COUNT] = {
    "DK859",     "JT000",     "JT897",     "JT894",     "JT893",     "Any JT",      "TQ659",       "6TQ679.39-8",
    "6TQ659.39-7", "TQ639",   "TQ619",     "TQ617",     "Any TQ",    "LM954",       "LM934",       "LM899",
    "LM799",     "LM699",     "LM599",     "LM499",     "Any LM",    "TQ429",       "K79TQ8515",   "K79TQ8514",
    "K79TQ8513", "K79TQ6515", "K79TQ6514", "K79TQ6513", "Any K79"};

namespace {
const int kModuleTypeSystem = 18;
const DWORD kRuntimeModuleExtra = 0x100000;
// Families by the first characters of an update file's model name; others count as "Any TQ".
const struct {
  const char* prefix;
  int index;
} kTargetFamilies[] = {{"JT", 5}, {"TQ", 12}, {"LM", 20}, {"K79", 28}};
const int kDefaultFamily = 12;


BOOL ContainsNoCase(const CString& text, const char* part) { return FindNoCase(text, part, 0) >= 0; }

// The first quoted argument of a line, resolved against the folder.
BOOL QuotedPath(const CString& line, const CString& folder, CString& path) {
  CXCLLine parsed(line);
  if (!parsed.GetArgument(1, path)) return FALSE;
  ResolvePath(path, folder);
  return TRUE;
}

// The memory word of a Download line: its second quoted argument without blanks and quotes,
// upper-cased.
CString MemoryWord(const CString& line) {
  // Stripping and upper-casing let ReadModulesAt compare exactly: " SysRom " becomes "SYSROM".
  CString memory;
  CXCLLine(line).GetArgument(2, memory);
  memory.Remove(' ');
  memory.Remove('"');
  memory.MakeUpper();
  return memory;
}

}  // namespace

// The lines of a list with its Includes followed, in the order a run meets them. Each Include is
// resolved against the folder of the file that holds it, whatever base folder the run has: the
// list means the files beside it. An Include the reader could not follow (its file is missing, no
// plain file, too large, or includes itself) is described in *unread, the first one only.
std::vector<CXCLFileScanner::TListLine> CXCLFileScanner::ReadListLines(const CString& file, CString* unread) {
  // The reader must outlive the walk below, because the walk asks it why an Include was refused.
  CListReader reader;
  CString folder = file;
  StripFileName(folder);
  CStringArray lines;
  reader.AppendNamedFile(file, lines);
  std::vector<TListLine> out;
  CListReader::ForEachLine(lines, folder, [&](const CString& line, const CString& in, int) {
    CString included;
    // An Include line still present after the expansion is one the reader did not follow. It goes
    // into the message and not into the result.
    if (CListReader::IncludedFile(line, included)) {
      if (unread->IsEmpty()) {
        UINT text = IDS_FILE_NOT_FOUND;
        // Built before ResolvePath changes the name, since the refused lines are compared in the
        // form the list wrote them.
        const CString asWritten = CListReader::MarkerLine("Include", included);
        for (int i = 0; i < reader.GetRefusedLines().GetSize(); ++i)
          if (reader.GetRefusedLines()[i] == asWritten) {
            const UINT reason = reader.GetRefusedReasons()[i];
            text = reason == CListReader::kRefusedCycle   ? IDS_INCLUDE_REFUSED_CYCLE
                   : reason == CListReader::kRefusedDepth ? IDS_INCLUDE_REFUSED_DEPTH
                                                          : IDS_INCLUDE_REFUSED_SIZE;
            break;
          }
        ResolvePath(included, in);
        included.Replace('/', '\\');
        // An Include that is there but no file is named as what it is.
        if (text != IDS_FILE_NOT_FOUND || !NotAFileText(included, *unread)) AfxFormatString1(*unread, text, included);
      }
      return true;
    }
    out.push_back({line, in});
    return true;
  });
  return out;
}

namespace {

// An application module already counted, kept so that EvaluateTarget can subtract its size if the
// update file holds a module of the same name.
struct RememberedModule {
  CString name;
  DWORD size;
};

// Adds in 64 bits and stops at the largest DWORD, so a huge total never wraps to a small one:
// 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF, not 0x10.
DWORD AddClamped(DWORD a, ULONGLONG b) {
  const ULONGLONG sum = a + b;
  return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(sum);
}

}  // namespace

// ---- Setters and the module scan ---------------------------------------------------------------

void CXCLFileScanner::SetFilePath(LPCTSTR path) {
  m_Path = path ? path : "";
  m_Folder = m_Path;
  StripFileName(m_Folder);
  m_TargetFound = 0;
  // Clearing this flag forces a fresh reading even when the same path is set again.
  m_HaveLines = false;
  m_Lines.clear();
}

// Callers iterate over the returned reference to m_Lines, so nothing inside such a loop may call
// SetFilePath or ask for another file.
const std::vector<CXCLFileScanner::TListLine>& CXCLFileScanner::LinesOf(const CString& file) {
  if (!m_HaveLines || m_LinesFile != file) {
    m_LinesUnread.Empty();
    m_Lines = ReadListLines(file, &m_LinesUnread);
    m_LinesFile = file;
    m_HaveLines = true;
  }
  // The public scans empty m_UnreadInclude first, so a reading taken from the cache has to hand
  // its message over again.
  if (m_UnreadInclude.IsEmpty()) m_UnreadInclude = m_LinesUnread;
  return m_Lines;
}

// Resets the scan state but not the array, to which modules are appended. A cancel outranks a
// missing file. m_Missing is set only in no-prompt mode, so files left out through the dialog
// still end in XCL_SCAN_COMPLETE.
int CXCLFileScanner::GetModuleList(TModuleInfoArray& modules) {
  m_Cancelled = 0;
  m_Missing = 0;
  m_IgnoreAll = 0;
  m_LastListedType = XCL_MODULE_MEMORY_RAM;
  m_UnreadInclude.Empty();
  m_MissingText.Empty();
  ReadModules(m_Path, modules);
  if (m_Cancelled) return XCL_SCAN_CANCELLED;
  return m_Missing ? XCL_SCAN_MISSING : XCL_SCAN_COMPLETE;
}

// Clears none of the flags, so a cancel, an ignore-all answer and the last memory type carry over
// from the scan before.
void CXCLFileScanner::ReadModules(LPCTSTR file, TModuleInfoArray& modules) {
  ReadModulesAt(file ? file : "", modules);
}

void CXCLFileScanner::ReportMissing(const CString& path) {
  CString text;
  AfxFormatString1(text, IDS_FILE_NOT_FOUND, path);
  if (m_NoPrompt) {
    m_Missing = 1;
    if (m_MissingText.IsEmpty()) m_MissingText = text;
    if (m_Output) m_Output->WriteOutput(text);
    return;
  }
  if (m_IgnoreAll) return;
  CIgnoreDlg dialog(m_Parent);
  dialog.SetFileName(path);
  switch (dialog.DoModal()) {
    // This answer ends the scan: ReadModulesAt tests m_Cancelled before its next line and keeps
    // what it has found.
    case IDIGNORE:
      m_Cancelled = 1;
      break;
    // Later missing files are then left out without a question.
    case IDNO:
      m_IgnoreAll = 1;
      break;
    default:  // IDYES: this module is left out
      break;
  }
}

void CXCLFileScanner::ReadModulesAt(const CString& file, TModuleInfoArray& modules) {
  for (const TListLine& listLine : LinesOf(file)) {
    if (m_Cancelled) break;
    const CString& line = listLine.text;
    const CString& folder = listLine.folder;
    if (StartsWithNoCase(line, "Download")) {
      CString path;
      if (!QuotedPath(line, folder, path)) continue;
      // For a ROM line followed by one with an unknown word, the second is listed as ROM too. The
      // remembered type changes only when a module is really added, so skipped and missing files
      // do not affect it.
      const CString memory = MemoryWord(line);
      // Any other memory takes the type of the module listed before.
      int memoryType = m_LastListedType;
      if (memory == "ROM") {
        memoryType = XCL_MODULE_MEMORY_ROM;
      } else if (memory == "SYSROM") {
        memoryType = XCL_MODULE_MEMORY_SYSROM;
      } else if (memory == "RAM" && m_IncludeRam) {
        // Must come before the skip below, which would otherwise catch RAM as well. DRAM is
        // skipped whatever m_IncludeRam says.
        memoryType = XCL_MODULE_MEMORY_RAM;
      } else if (memory == "RAM" || memory == "DRAM") {
        continue;
      }
      if (!FileExists(path)) {
        ReportMissing(path);
        continue;
      }
      // An operating-system update file belongs to the target scan and is not listed as a module.
      if (ReadModuleType(path) == kModuleTypeSystem && IsJTUpdateFile(path)) continue;
      TModuleInfo info{};
      // The record starts zeroed and the copy stops one short of the buffer, so the path stays
      // terminated; one longer than 263 characters is cut.
      std::strncpy(info.path, path, sizeof info.path - 1);
      info.memoryType = memoryType;
      modules.Add(info);
      m_LastListedType = memoryType;
    }
  }
}

// ---- The target scan -------------------------------------------------------------------------------

struct CXCLFileScanner::TargetScan {
  // The pointers refer to the caller's variables and hold only during one ScanXCLFileTarget call;
  // names and jt000 may be null.
  CString* updateFile = nullptr;
  int* targetIndex = nullptr;
  CString* targetName = nullptr;
  CString* systemVersion = nullptr;
  DWORD* systemSize = nullptr;
  DWORD* applicationSize = nullptr;
  CStringArray* names = nullptr;
  TJT000Params* jt000 = nullptr;
  int* targetFound = nullptr;
  int runtimeModule = 0;
  CString updateFileName;
  std::vector<RememberedModule> remembered;
};

// updateFile and systemVersion are written only when an update file is found and opened, so the
// caller's earlier contents otherwise remain.
void CXCLFileScanner::ScanXCLFileTarget(LPCTSTR file, CString& updateFile, int& targetIndex, CString& targetName,
                                        CString& systemVersion, DWORD& systemSize, DWORD& applicationSize,
                                        CStringArray* names, TJT000Params* jt000) {
  // One initialisation for the list and everything it includes.
  targetIndex = XCL_TARGET_NONE;
  targetName.Empty();
  systemSize = 0;
  applicationSize = 0;
  m_TargetFound = 0;
  m_UnreadInclude.Empty();
  m_MissingText.Empty();
  TargetScan scan;
  scan.updateFile = &updateFile;
  scan.targetIndex = &targetIndex;
  scan.targetName = &targetName;
  scan.systemVersion = &systemVersion;
  scan.systemSize = &systemSize;
  scan.applicationSize = &applicationSize;
  scan.names = names;
  scan.jt000 = jt000;
  scan.targetFound = &m_TargetFound;
  ScanTargetAt(file ? file : "", scan);
  // Added after the walk from a flag, so several lines naming the runtime module count once.
  if (scan.runtimeModule) systemSize = AddClamped(systemSize, kRuntimeModuleExtra);
  // A JT000 line has no update file to evaluate, and it keeps its index even if an update file
  // came earlier in the list.
  if (m_TargetFound && targetIndex != XCL_TARGET_JT000) EvaluateTarget(scan);
}

void CXCLFileScanner::ScanTargetAt(const CString& file, TargetScan& scan) {
  for (const TListLine& listLine : LinesOf(file)) {
    const CString& line = listLine.text;
    const CString& folder = listLine.folder;
    // "Download" alone has eight characters.
    if (line.GetLength() < 8) continue;
    if (StartsWithNoCase(line, "Download")) {
      CString path;
      WIN32_FIND_DATA found;
      if (!QuotedPath(line, folder, path) || !FileExists(path, &found)) continue;
      // A file of 4 GB or more counts as the largest DWORD instead of its low half.
      const DWORD size = found.nFileSizeHigh ? 0xFFFFFFFFu : found.nFileSizeLow;
      const CString name = found.cFileName;
      if (ContainsNoCase(path, "jtnc0man.qv")) scan.runtimeModule = 1;
      if (ContainsNoCase(path, "VdHwd.qv") || ContainsNoCase(path, "VdFw.qv"))
        *scan.systemSize = AddClamped(*scan.systemSize, RoundUpToMegabytes(size));
      // The first update file becomes the target and skips the application count, as
      // EvaluateTarget adds its contents later. Once a target is found, further update files count
      // as application modules.
      if (!*scan.targetFound && IsJTUpdateFile(path)) {
        *scan.targetFound = 1;
        *scan.updateFile = path;
        scan.updateFileName = name;
        continue;
      }
      *scan.applicationSize = AddClamped(*scan.applicationSize, size);
      scan.remembered.push_back({name, size});
      if (scan.names) scan.names->Add(name);
    } else if (CXCLLine(line).GetKeyword().CompareNoCase("JT000") == 0) {
      *scan.targetIndex = XCL_TARGET_JT000;
      *scan.targetFound = 1;
      if (scan.jt000 && CXCLLine(line).ParseJT000(*scan.jt000) == 0) {
        // Empty paths stay empty, so the caller can still see that the line gave none.
        char* const paths[] = {scan.jt000->sourceFile, scan.jt000->sourcePath, scan.jt000->destinationPath};
        for (char* p : paths)
          if (*p) ResolvePathBuffer(p, 260, folder);
      }
    }
  }
}

void CXCLFileScanner::EvaluateTarget(TargetScan& scan) {
  // The model name: the update file's name without its last six characters, "_" read as ".".
  CString model;
  // "6TQ679_39-8ab.xyz" loses "ab.xyz" and becomes "6TQ679.39-8", index 7. A name of six
  // characters or fewer leaves the model empty, which ends in the default family.
  if (scan.updateFileName.GetLength() > 6) model = scan.updateFileName.Left(scan.updateFileName.GetLength() - 6);
  model.Replace('_', '.');
  int index = XCL_TARGET_NONE;
  for (int i = 0; i < XCL_TARGET_COUNT && index < 0; ++i)
    if (model.CompareNoCase(g_TargetNames[i]) == 0) index = i;
  if (index >= 0) {
    *scan.targetName = g_TargetNames[index];
  } else {
    CString upper = model;
    upper.MakeUpper();
    *scan.targetName = upper;
    index = kDefaultFamily;
    // An unlisted "LM123" gets index 20, the whole LM family, while its own name is kept as the
    // target name.
    for (const auto& f : kTargetFamilies)
      if (upper.Left(static_cast<int>(std::strlen(f.prefix))) == f.prefix) {
        index = f.index;
        break;
      }
  }
  *scan.targetIndex = index;

  CJTUpdateFile update;
  // Without a readable update file the index is withdrawn, but the name and the sizes summed so
  // far stay.
  if (!update.Open(*scan.updateFile)) {
    *scan.targetIndex = XCL_TARGET_NONE;
    return;
  }
  *scan.systemSize = AddClamped(*scan.systemSize, static_cast<ULONGLONG>(update.GetTotalSize()));
  // Filled by the call that also returns the size to add. If a module of 300 bytes is in both
  // places, the sum holds 600 for it and the loop below takes 300 back, stopping at zero.
  CStringArray systemModules;
  *scan.applicationSize = AddClamped(*scan.applicationSize, static_cast<ULONGLONG>(update.ListSysRomModules(systemModules)));
  update.GetSystemVersion(*scan.systemVersion);
  update.Close();
  // A module the update file already holds is not counted twice.
  for (const RememberedModule& m : scan.remembered)
    for (int i = 0; i < systemModules.GetSize(); ++i)
      if (systemModules[i] == m.name)
        *scan.applicationSize = *scan.applicationSize > m.size ? *scan.applicationSize - m.size : 0;
}

// ---- Boot ROM ---------------------------------------------------------------------------------------

void CXCLFileScanner::GetBootRomFileName(CString& name, int targetIndex, LPCTSTR version) {
  const char* const k261 = "bootrom_261.sys";
  const char* const kJT897 = "bootrom_JT897_265.sys";
  const char* const kJT894 = "bootrom_JT894_265.sys";
  const CString text = version ? version : "";
  const CString last = text.Right(4);
  // Only indexes 2 and 3 have a file of their own here; any other target gets an empty name.
  auto as265 = [&]() -> CString {
    if (targetIndex == 2) return kJT897;
    if (targetIndex == 3) return kJT894;
    return CString();
  };
  name.Empty();
  if (last == "2.61" || last == "2.62") {
    name = k261;
  } else if (last == "2.65" || last == "0.00") {
    // "0.00" needs this branch, because as a number it would fall below 265 and select the 2.61
    // file.
    name = as265();
  } else {
    // "2.40" is read as 240 and takes the 2.61 file; "2.80" is read as 280 and takes the target's
    // own.
    CString digits = last;
    digits.Remove('.');
    digits.Remove(' ');
    name = std::atoi(digits) < 265 ? CString(k261) : as265();
  }
  const JTVersion v(text);
  // Returns at once so that the target rules below cannot replace this file.
  if (v >= JTVersion("4.00") && !v.IsMaximum()) {
    name = "bootrom_jtng.sys";
    return;
  }
  // These targets override whatever the version selected above.
  if (targetIndex == 4 || targetIndex == 5) name = kJT894;
  if (targetIndex == 14 || targetIndex == 17 || targetIndex == 18) name = "bootrom_LM599.sys";
}
