// The engine's volume operations: paths on a volume, copies between PC files and volumes, and
// the copy list.
#include <algorithm>
#include <cstring>

#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pio.h"

namespace {
// Letters act on the sign last read: "+h-a" on 0x21 sets 0x02, giving 0x23, then clears 0x20,
// leaving 0x03. Letters before the first sign change nothing.
DWORD ParseAttributeChanges(DWORD attrs, const std::u16string& text) {
  int mode = 0;  // 1 set, -1 clear
  for (WCHAR c : text) {
    if (c == '+') { mode = 1; continue; }
    if (c == '-') { mode = -1; continue; }
    DWORD bit = 0;
    // OR with 0x20 folds ASCII capitals to small letters, so "+R" and "+r" are the same.
    switch (c | 0x20) {
      case 'a': bit = 0x20; break;
      case 'h': bit = 0x02; break;
      case 'r': bit = 0x01; break;
      case 's': bit = 0x04; break;
      default:
        // A letter without a bit is skipped and the sign stays in force. Any other character ends
        // the sign: in "+r h" the blank drops the mode to 0, so h is ignored.
        if ((c | 0x20) < 'a' || (c | 0x20) > 'z') mode = 0;
        continue;
    }
    if (mode > 0) attrs |= bit;
    else if (mode < 0) attrs &= ~bit;
  }
  return attrs;
}

// Whether the parts of an entry were cut out of a path written with "/": a source that is a bare
// drive ("C:"), or attribute changes holding a character of a path (a separator, a drive's
// colon, a wildcard, a dot). Such an entry would copy nothing, or the wrong files.
bool IsCutApartEntry(const std::u16string& source, const std::u16string& attrs) {
  // "1:\A\x/C:/dir/x" splits at its first two slashes into the source "C:" and the attributes
  // "dir/x".
  if (source.size() == 2 && source[1] == u':') return true;
  // With "1:\A\x/dir/sub/x.txt" the source is only "dir", and the rest, "sub/x.txt", gives itself
  // away by its slash and dot.
  return attrs.find_first_of(u"\\/:*?.") != std::u16string::npos;
}

// The separator stays on the folder, so folder + name rebuilds the path and the folder's length is
// where the name starts: "C:\a\b.txt" gives "C:\a\". A bare name gives an empty text.
std::u16string FolderOf(const std::u16string& path) {
  size_t k = path.find_last_of(u"\\/");
  return k == std::u16string::npos ? std::u16string() : path.substr(0, k + 1);
}
}  // namespace

BOOL CDiskFunc::SetCurrentVolumeDir(int index, const std::u16string& path) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  if (!v->SetCurrentDir(path)) return FALSE;
  // The outcome of this block is not passed on: once SetCurrentDir has accepted the path, the call
  // succeeds.
  if (auto* f = dynamic_cast<CFatVolume*>(v)) {
    // The enumeration restarts in the new directory (which need not exist).
    if (f->FatType() && f->OpenDirectory(v->CurrentDir(), FALSE)) f->RestartEnumeration();
  }
  return TRUE;
}

// For an unknown volume the caller's text is left untouched.
BOOL CDiskFunc::GetCurrentVolumeDir(int index, std::u16string* path) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  *path = v->CurrentDir();
  return TRUE;
}

BOOL CDiskFunc::FindNextVolumeDirEntry(int index, BOOL restart, int mask, TDirEntryInfo* info) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  // The volume object holds one open directory, and the other operations here open theirs on the
  // same object. The current directory is therefore opened again before each step of the
  // enumeration.
  if (!v->OpenDirectory(v->NormalizeDir(v->CurrentDir()), FALSE)) return FALSE;
  return v->FindNextEntry(restart, mask, info);
}

BOOL CDiskFunc::GetVolumeDirEntryInfo(int index, const std::u16string& path, TDirEntryInfo* info) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  std::u16string dir, name;
  // Looking up an entry takes two steps: open the folder that holds it, without creating it, then
  // ask that open folder for the name.
  v->SplitPath(path, &dir, &name);
  if (!v->OpenDirectory(dir, FALSE)) return FALSE;
  return v->GetEntryInfo(name, info);
}

BOOL CDiskFunc::CreateVolumeDir(int index, const std::u16string& path) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  // The whole path is taken as a folder, with no name split off. The TRUE is what lets
  // OpenDirectory create it.
  return v->OpenDirectory(v->NormalizeDir(path), TRUE);
}

BOOL CDiskFunc::DeleteVolumeDir(int index, const std::u16string& path) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  // Trailing backslashes are cut so that "\A\B\" names the folder B to delete. The size test keeps
  // a lone "\" from becoming empty.
  std::u16string p = path;
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  std::u16string dir, name;
  v->SplitPath(p, &dir, &name);
  // Without a name there is no entry to delete, and "." and ".." stand for the folder itself and
  // its parent, so all three are refused before a directory is opened.
  if (name.empty() || name == u"." || name == u"..") return SetError(ERROR_INVALID_NAME);
  if (!v->OpenDirectory(dir, FALSE)) return FALSE;
  return v->DeleteDirectory(name);
}

BOOL CDiskFunc::DeleteVolumeFile(int index, const std::u16string& path) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  std::u16string dir, name;
  v->SplitPath(path, &dir, &name);
  if (!v->OpenDirectory(dir, FALSE)) return FALSE;
  return v->DeleteFile(name);
}

BOOL CDiskFunc::CopyFileToVolume(int index, const std::u16string& pcFile, const std::u16string& volPath,
                                 const std::u16string& attrChanges, BOOL overwrite, BOOL createDirs) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  const std::string pc = WideToAnsi(pcFile);
  const DWORD attrs = GetFileAttributes(pc.c_str());
  // This test must stay ahead of the directory test: the invalid value has every bit set and would
  // otherwise pass for a directory.
  if (attrs == INVALID_FILE_ATTRIBUTES) return SetSystemError();
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return SetError(ERROR_BAD_PATHNAME);
  // The handle object keeps the file open until the copy below has returned.
  CPioHandle file(PioOpen(pc.c_str(), PIO_READ, PIO_OPEN_EXISTING));
  if (!file) return SetSystemError();
  return CopyOpenFileToVolume(index, file.Get(), attrs, volPath, attrChanges, overwrite, createDirs);
}

// The handle stays the caller's and is not closed here. Both the lookup by name and the entries
// found by a folder walk end up in this method.
BOOL CDiskFunc::CopyOpenFileToVolume(int index, HANDLE h, DWORD attrs, const std::u16string& volPath,
                                     const std::u16string& attrChanges, BOOL overwrite, BOOL createDirs) {
  if (!GetVolume(index)) return FALSE;
  TDirEntryInfo info;
  // The mask 0x27 keeps read-only, hidden, system and archive, and the changes are applied after
  // it. For 0x2021 with "-r" the mask leaves 0x21 and the result is 0x20.
  info.attributes = ParseAttributeChanges(attrs & 0x27, attrChanges);
  if (!PioGetFileInfo(h, &info.size, &info.creation, &info.lastAccess, &info.lastWrite)) return SetSystemError();
  // The volume pulls the file's bytes through this function, which answers 0 for success or an
  // error code.
  auto fromHost = [h](BYTE* buf, DWORD n, ULONGLONG offset) -> DWORD {
    DWORD got = 0;
    if (!PioReadAt(h, buf, n, offset, &got)) {
      const DWORD e = GetLastError();
      // A failed read without an error code must not return 0, which would count as success.
      return e ? e : static_cast<DWORD>(ERROR_GEN_FAILURE);
    }
    // A short read is an error too, for instance when the file has shrunk since its size was taken
    // above.
    return got == n ? 0 : static_cast<DWORD>(ERROR_GEN_FAILURE);
  };
  return WriteVolumeFile(index, fromHost, &info, volPath, overwrite, createDirs);
}

BOOL CDiskFunc::WriteVolumeFile(int index, const TFileBytes& bytes, TDirEntryInfo* info, const std::u16string& volPath,
                                BOOL overwrite, BOOL createDirs) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  std::u16string dir, name;
  v->SplitPath(volPath, &dir, &name);
  if (name.empty()) return SetError(ERROR_INVALID_NAME);
  // With createDirs set, missing folders of the target are made here, before the file itself is
  // written.
  if (!v->OpenDirectory(dir, createDirs)) return FALSE;
  auto* fat = dynamic_cast<CFatVolume*>(v);
  if (!fat) return SetError(ERROR_NOT_DOS_DISK);
  // The clusters of files copied one after another mostly follow each other: their data goes
  // to the disk in few transfers (the folder and the table follow at the flush, after them).
  if (m_backend && m_backend->GatherWrites(TRUE)) m_writesMayBeHeld = true;
  // The result is kept rather than returned at once, so that gathering is switched off after a
  // failed write as well.
  const BOOL ok = fat->WriteFileBytes(bytes, info, name, overwrite);
  if (m_backend) m_backend->GatherWrites(FALSE);
  return ok;
}

BOOL CDiskFunc::CopyFileFromVolume(int index, const std::u16string& pcFile, const std::u16string& volPath,
                                   BOOL overwrite) {
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  const std::string pc = WideToAnsi(pcFile);
  // The target's state is read once, before the volume is touched. It decides about overwriting
  // here and about the kind of commit at the end.
  const DWORD existing = GetFileAttributes(pc.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & FILE_ATTRIBUTE_DIRECTORY) return SetError(ERROR_ACCESS_DENIED);
    if (!overwrite) return SetError(ERROR_FILE_EXISTS);
  }
  std::u16string dir, name;
  v->SplitPath(volPath, &dir, &name);
  if (!v->OpenDirectory(dir, FALSE)) return FALSE;
  // The target's host path, found once for the writes below.
  std::string folder = WideToAnsi(FolderOf(pcFile));
  // A bare file name has no folder part, so it goes to the current directory.
  if (folder.empty()) folder = GetLayerCurrentDirectory().GetString();
  const std::string hostFolder = PioHostPath(folder.c_str());
  if (hostFolder.empty()) return SetError(ERROR_PATH_NOT_FOUND);
  const std::string fileName = WideToAnsi(pcFile.substr(FolderOf(pcFile).size()));
  const std::string host = (hostFolder.back() == '/' ? hostFolder : hostFolder + "/") + fileName;
  // The new content goes to a temporary file beside the target, renamed over it at the end. A
  // file that replaces one is on disk before the rename; a new file is one of a tree of new
  // files (a card's folder copied out), made durable with the others at the next flush or close.
  CPioTempFile temp(PioCreateTempFile(hostFolder.c_str(), ".di", FALSE, nullptr));
  if (!temp.IsValid()) return SetSystemError();
  TDirEntryInfo info;
  // A failed read returns before the commit, so an existing target keeps its old content.
  if (!v->ReadFileTo(temp.Get(), name, &info)) return FALSE;
  // The times are set after the content, since writing would change them again, and before the
  // rename, so the file appears under its name with its times in place.
  PioSetFileTimes(temp.Get(), info.lastAccess, info.lastWrite);
  const bool isNew = existing == INVALID_FILE_ATTRIBUTES;
  if (!(isNew ? temp.CommitUnsynced(host.c_str()) : temp.Commit(host.c_str()))) return SetSystemError();
  // Only the last noted folder is compared, which is enough to note a run of files into one folder
  // once. Files into A, A, B, A leave A, B, A.
  if (isNew && (m_unsyncedFolders.empty() || m_unsyncedFolders.back() != hostFolder))
    m_unsyncedFolders.push_back(hostFolder);
  // Read-only comes last, when the file has its final name and nothing more is written to it. The
  // entry's other attributes are not carried over to the PC file.
  if (info.attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributes(pc.c_str(), FILE_ATTRIBUTE_READONLY);
  return TRUE;
}

BOOL CDiskFunc::SyncCopiedFiles() {
  if (m_unsyncedFolders.empty()) return TRUE;
  std::vector<std::string> folders;
  // The swap empties the member list before the sync, so files copied afterwards start a new list
  // whatever the sync returns.
  folders.swap(m_unsyncedFolders);
  return PioSyncFileSystems(folders) ? TRUE : SetSystemError();
}

BOOL CDiskFunc::ReadVolumeFile(int index, const std::u16string& volPath, ULONGLONG offset, BYTE* buf, DWORD len,
                               DWORD* read) {
  *read = 0;
  CVolumeFunc* v = GetVolume(index);
  if (!v) return FALSE;
  auto* fat = dynamic_cast<CFatVolume*>(v);
  // Reading a range needs a FAT volume whose type was recognised. By now *read is already 0, so
  // every early failure reports no bytes.
  if (!fat || !fat->FatType()) return SetError(ERROR_NOT_DOS_DISK);
  std::u16string dir, name;
  v->SplitPath(volPath, &dir, &name);
  if (name.empty()) return SetError(ERROR_INVALID_NAME);
  if (!v->OpenDirectory(dir, FALSE)) return FALSE;
  return fat->ReadFileRange(name, offset, buf, len, read);
}

// ---- Copy list ------------------------------------------------------------------------

BOOL CDiskFunc::AddCopyEntry(int volume, const std::u16string& target, const std::u16string& source,
                             const std::u16string& attrs, std::vector<TCopyEntry>* entries, std::string host,
                             DWORD found) {
  // A target ends in a backslash exactly when there is no source: "\A\" alone is a folder to
  // create, "\A\f.txt" needs a file to copy. "\A" without a source and "\A\" with one are refused.
  if (target.empty() || (target.back() == '\\') != source.empty()) return SetError(ERROR_BAD_PATHNAME);
  try {
    // An empty host tells RunCopyEntries to look the file up by its source name. A filled one lets
    // it open the file directly.
    entries->push_back({volume, target, source, attrs, std::move(host), found});
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}

BOOL CDiskFunc::AddCopyFile(int volume, const std::u16string& target, const std::u16string& source,
                            const std::u16string& attrs, ULONGLONG* total, std::vector<TCopyEntry>* entries) {
  const std::string src = WideToAnsi(source);
  const DWORD a = GetFileAttributes(src.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return TRUE;  // a missing source is skipped
    return SetError(e);
  }
  // A directory given without the "*" target is passed over like a missing source: success, with
  // no entry.
  if (a & FILE_ATTRIBUTE_DIRECTORY) return TRUE;
  ULONGLONG size = 0;
  {
    // Opening the file already while the list is made also shows an unreadable source before
    // anything is written to the volume.
    CPioHandle file(PioOpen(src.c_str(), PIO_READ, PIO_OPEN_EXISTING));
    if (!file) return SetSystemError();
    if (!PioGetFileInfo(file.Get(), &size, nullptr, nullptr, nullptr)) return SetSystemError();
  }
  *total += size;
  return AddCopyEntry(volume, target, source, attrs, entries);
}

// Walks one folder and calls itself for each subfolder. *added tells the level above whether
// anything was listed, which decides if the folder needs an entry of its own.
BOOL CDiskFunc::AddCopyDirectory(int volume, const std::u16string& target, const std::u16string& pattern,
                                 const std::u16string& attrs, ULONGLONG* total, std::vector<TCopyEntry>* entries,
                                 int depth, bool* added) {
  *added = false;
  const std::u16string folder = FolderOf(pattern);
  const std::u16string last = pattern.substr(folder.size());
  // Only the pattern "*" descends into subfolders. With "*.txt" just the matching files of this
  // one folder are taken.
  const bool enter = last == u"*";
  WIN32_FIND_DATA fd;
  HANDLE f = FindFirstFile(WideToAnsi(pattern).c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // A pattern that matches nothing is no error. The caller sees it from *added staying false.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_NO_MORE_FILES) return TRUE;
    return SetError(e);
  }
  // The folder's host path, looked up once for its files.
  const std::string hostFolder = PioHostPath(WideToAnsi(folder.empty() ? u"." : folder).c_str());
  BOOL ok = TRUE;
  do {
    const std::u16string n = AnsiToWide(fd.cFileName);
    // In a do loop, continue goes to the condition below, so the next entry is still fetched.
    if (n == u"." || n == u"..") continue;
    const std::u16string src = folder + n;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Folders reached through a symbolic link are not followed.
      if (!enter || PioIsLink(WideToAnsi(src).c_str())) continue;
      // Every level is copied, as deep as the volume's folders may go (the list is made before
      // anything is written, so a deeper tree leaves the volume as it was).
      const std::u16string folderTarget = target + n + u"\\";
      // The backslashes less the leading one give the depth: "\A\B\" has three and is two folders
      // deep.
      if (std::count(folderTarget.begin(), folderTarget.end(), u'\\') - 1 > CFatVolume::kMaxFolderDepth) {
        FindClose(f);
        return SetError(ERROR_FILENAME_EXCED_RANGE);
      }
      bool sub = false;
      ok = AddCopyDirectory(volume, target + n + u"\\", src + u"\\*", attrs, total, entries, depth + 1, &sub);
      // Only a folder with nothing listed below it gets its own entry. The others come into being
      // with their first file, which RunCopyEntries copies with createDirs set.
      if (ok && !sub) ok = AddCopyEntry(volume, target + n + u"\\", u"", attrs, entries);
      if (ok) *added = true;
    } else {
      // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Without the cast
      // the shift would be done in 32 bits.
      const ULONGLONG size = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      *total += size;
      std::string host;
      // Only an absolute host path is kept. Otherwise host stays empty and the file is looked up
      // by name when it is copied.
      if (!hostFolder.empty() && hostFolder[0] == '/')
        host = (hostFolder.back() == '/' ? hostFolder : hostFolder + "/") + fd.cFileName;
      ok = AddCopyEntry(volume, target + n, src, attrs, entries, std::move(host), fd.dwFileAttributes);
      if (ok) *added = true;
    }
  } while (ok && FindNextFile(f, &fd));
  // The code is fetched before FindClose, which may change it. Running out of entries is the
  // normal end of the walk.
  const DWORD e = GetLastError();
  FindClose(f);
  if (!ok) return FALSE;
  if (e != ERROR_NO_MORE_FILES && e != 0) return SetError(e);
  return TRUE;
}

BOOL CDiskFunc::ParseCopySpec(const std::u16string& spec, ULONGLONG* total, std::vector<TCopyEntry>* entries) {
  size_t i = 0;
  while (i <= spec.size()) {
    size_t j = spec.find(u'|', i);
    if (j == std::u16string::npos) j = spec.size();
    const std::u16string entry = spec.substr(i, j - i);
    i = j + 1;
    if (entry.empty()) {
      // An empty entry is accepted only at the end, so an empty text and a closing "|" are fine,
      // while "a||b" is refused.
      if (j >= spec.size()) break;
      return SetError(ERROR_BAD_PATHNAME);
    }
    const size_t s1 = entry.find(u'/');
    std::u16string targetPart = entry.substr(0, s1), rest, source, attrs;
    if (s1 != std::u16string::npos) {
      rest = entry.substr(s1 + 1);
      const size_t s2 = rest.find(u'/');
      source = rest.substr(0, s2);
      if (s2 != std::u16string::npos) attrs = rest.substr(s2 + 1);
    }
    // Without a colon the target lies on volume 0. The digits before the colon give the number:
    // "12:\A" is volume 12 and the target "\A".
    int volume = 0;
    const size_t colon = targetPart.find(u':');
    if (colon != std::u16string::npos) {
      long v = 0;
      for (size_t k = 0; k < colon; ++k) {
        if (targetPart[k] < '0' || targetPart[k] > '9') break;
        v = v * 10 + (targetPart[k] - '0');
        if (v > 0x7FFFFFFF / 10) break;
      }
      volume = static_cast<int>(v);
      targetPart = targetPart.substr(colon + 1);
    }
    const size_t bs = targetPart.rfind(u'\\');
    const std::u16string lastComp = bs == std::u16string::npos ? targetPart : targetPart.substr(bs + 1);
    // A folder target without a folder to copy, or parts cut out of a path: the entry is refused,
    // never counted as done with nothing copied.
    if ((lastComp == u"*" && source.empty()) || IsCutApartEntry(source, attrs)) return SetError(ERROR_BAD_PATHNAME);
    BOOL ok;
    if (lastComp == u"*") {
      // The "*" is removed and a closing backslash ensured, since AddCopyDirectory puts names
      // straight behind the target: "\A\*" becomes "\A\" and "*" becomes "\".
      targetPart.pop_back();
      bool added = false;
      if (targetPart.empty() || targetPart.back() != '\\') targetPart += u'\\';
      ok = AddCopyDirectory(volume, targetPart, source, attrs, total, entries, 0, &added);
    } else if (!source.empty()) {
      ok = AddCopyFile(volume, targetPart, source, attrs, total, entries);
    } else {
      // With no source the entry is a folder to create. AddCopyEntry refuses it unless the target
      // ends in a backslash.
      ok = AddCopyEntry(volume, targetPart, u"", attrs, entries);
    }
    if (!ok) return FALSE;
    if (j >= spec.size()) break;
  }
  return TRUE;
}

void CDiskFunc::SortCopyEntries(std::vector<TCopyEntry>* entries) {
  // Stable: entries with equal keys keep the order of the copy list.
  std::stable_sort(entries->begin(), entries->end(), [](const TCopyEntry& a, const TCopyEntry& b) {
    // Volumes are ordered by their low byte as an unsigned number, so -1 counts as 255 and comes
    // behind 0 to 254.
    const unsigned va = static_cast<unsigned>(a.volume) & 0xFF, vb = static_cast<unsigned>(b.volume) & 0xFF;
    if (va != vb) return va < vb;
    // Plain order of the path text puts "\A\" before "\A\f" and brings the files of a folder close
    // together.
    return a.target < b.target;
  });
}

BOOL CDiskFunc::RunCopyEntries(const std::vector<TCopyEntry>& entries, BOOL overwrite, BOOL goOn) {
  BOOL result = TRUE;
  for (const TCopyEntry& e : entries) {
    // An entry without a source is a folder, one without a host path is looked up by name, and one
    // found by a folder walk is opened by its host path.
    const BOOL ok = e.source.empty()  ? CreateVolumeDir(e.volume, e.target)
                    : e.host.empty() ? CopyFileToVolume(e.volume, e.source, e.target, e.attrs, overwrite, TRUE)
                                     : CopyFoundFileToVolume(e, overwrite);
    if (!ok) {
      result = FALSE;
      // A cancel ends the list even when the caller wants to go on after errors.
      if (!goOn || m_lastError == ERROR_CANCELLED) break;
    }
  }
  // The list's last bytes are on the disk before the call returns; a failed entry keeps its code.
  const DWORD error = m_lastError;
  if (!FlushHeldWrites()) return FALSE;
  // The flush may have replaced the last error, so the failed entry's code is put back. If the
  // flush itself fails, its own code is the one that remains.
  if (!result) SetError(error);
  return result;
}

// Uses the attributes noted during the folder walk instead of asking for them again. The size and
// times are still read from the opened file.
BOOL CDiskFunc::CopyFoundFileToVolume(const TCopyEntry& e, BOOL overwrite) {
  if (!GetVolume(e.volume)) return FALSE;
  if (e.found & FILE_ATTRIBUTE_DIRECTORY) return SetError(ERROR_BAD_PATHNAME);
  CPioHandle file(PioOpen(e.host.c_str(), PIO_READ, PIO_OPEN_EXISTING));
  if (!file) return SetSystemError();
  return CopyOpenFileToVolume(e.volume, file.Get(), e.found, e.target, e.attrs, overwrite, TRUE);
}

BOOL CDiskFunc::CopyFilesToDisk(const std::u16string& spec, BOOL overwrite, BOOL goOn) {
  ULONGLONG total = 0;
  std::vector<TCopyEntry> entries;
  // The whole list is built before the first write, so a bad entry anywhere in the text leaves the
  // volumes untouched.
  if (!ParseCopySpec(spec, &total, &entries)) return FALSE;
  SortCopyEntries(&entries);
  // The total is the sum of the sizes of the listed files. The closing report below is sent after
  // a failed run as well.
  ReportProgress(0, total, 2);
  const BOOL ok = RunCopyEntries(entries, overwrite, goOn);
  ReportProgress(0, 0, 2);
  return ok;
}
