// The copy of one volume's files from an image file onto a volume of the open disk, with no host
// file between: the files land as a copy of them out to a host folder and that folder's copy
// list would place them. Names and bytes as they are; the attributes a host file keeps (the
// archive bit set, read-only kept, hidden and system dropped); the last write and last access
// as stored, a missing one and the creation the time of the copy; the entries in the copy
// list's order, an empty folder as a folder of its own.
#include <algorithm>

#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"
#include "platform/textconv.h"

namespace {

struct TVolumeCopyEntry {
  std::u16string target;  // "\\dir\\name", or "\\dir\\" for an empty folder
  bool folder = false;
  TDirEntryInfo source;
};

// The entries of folder 'dir' of the source and of the folders below it. *added: whether the
// folder holds anything (a folder that holds nothing is an entry of its own).
BOOL CollectEntries(CDiskFunc* from, CFatVolume* src, const std::u16string& dir, int depth,
                    std::vector<TVolumeCopyEntry>* out, ULONGLONG* total, bool* added) {
  *added = false;
  if (!src->OpenDirectory(dir, FALSE)) return FALSE;
  std::vector<std::u16string> files, folders;
  TDirEntryInfo e;
  for (BOOL restart = TRUE; src->FindNextEntry(restart, 0, &e); restart = FALSE)
    (e.attributes & 0x10 ? folders : files).push_back(e.name);
  if (from->GetError() != ERROR_NO_MORE_FILES) return FALSE;
  for (const std::u16string& name : files) {
    // Looked up by name, as a copy to a host file finds it (a folder of the same name: 110).
    TVolumeCopyEntry entry;
    if (!src->GetEntryInfo(name, &entry.source)) return FALSE;
    if (entry.source.attributes & 0x10) return from->SetError(ERROR_OPEN_FAILED);
    entry.target = dir + name;
    *total += entry.source.size;
    out->push_back(std::move(entry));
    *added = true;
  }
  for (const std::u16string& name : folders) {
    const std::u16string sub = dir + name + u"\\";
    if (depth + 1 > CFatVolume::kMaxFolderDepth) return from->SetError(ERROR_FILENAME_EXCED_RANGE);
    bool inner = false;
    if (!CollectEntries(from, src, sub, depth + 1, out, total, &inner)) return FALSE;
    if (!inner) {
      TVolumeCopyEntry entry;
      entry.target = sub;
      entry.folder = true;
      out->push_back(std::move(entry));
    }
    *added = true;
  }
  return TRUE;
}

}  // namespace

BOOL CDiskFunc::CopyVolumeFiles(int index, const std::u16string& sourceImage, int sourceIndex, BOOL overwrite) {
  CVolumeFunc* target = GetVolume(index);
  if (!target) return FALSE;
  // The source image is opened on its own, read as it is and closed again.
  CDiskFunc from;
  if (!from.Open(-1, sourceImage, FALSE, FALSE, TRUE)) return SetError(from.GetError());
  CVolumeFunc* v = from.GetVolume(sourceIndex);
  if (!v) return SetError(from.GetError());
  auto* src = dynamic_cast<CFatVolume*>(v);
  if (!src || !src->FatType()) return SetError(ERROR_NOT_DOS_DISK);
  ULONGLONG total = 0;
  std::vector<TVolumeCopyEntry> entries;
  try {
    bool added = false;
    if (!CollectEntries(&from, src, u"\\", 0, &entries, &total, &added)) return SetError(from.GetError());
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  // The copy list's order: by target path, equal paths as found.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TVolumeCopyEntry& a, const TVolumeCopyEntry& b) { return a.target < b.target; });
  ReportProgress(0, total, 2);
  std::vector<DWORD> chain, marks;
  DWORD mark = 0;
  BOOL ok = TRUE;
  for (const TVolumeCopyEntry& e : entries) {
    if (e.folder) {
      ok = CreateVolumeDir(index, e.target);
    } else {
      ok = src->FileClusters(e.source, &chain, &marks, ++mark);
      if (!ok) SetError(from.GetError());
      if (ok) {
        const ULONGLONG now = CurrentTicksUtc();
        TDirEntryInfo info;
        info.attributes = 0x20 | (e.source.attributes & 0x01);
        info.size = e.source.size;
        info.creation = now;
        info.lastAccess = e.source.lastAccess ? CFatVolume::StoredToUtc(e.source.lastAccess) : now;
        info.lastWrite = e.source.lastWrite ? CFatVolume::StoredToUtc(e.source.lastWrite) : now;
        auto fromSource = [&](BYTE* buf, DWORD n, ULONGLONG offset) -> DWORD {
          if (src->ReadClusters(chain, offset, buf, n)) return 0;
          const DWORD error = from.GetError();
          return error ? error : static_cast<DWORD>(ERROR_GEN_FAILURE);
        };
        ok = WriteVolumeFile(index, fromSource, &info, e.target, overwrite, TRUE);
      }
    }
    if (!ok) break;
  }
  // The last bytes are on the disk before the call returns; a failed entry keeps its code.
  const DWORD error = m_lastError;
  const BOOL flushed = FlushHeldWrites();
  ReportProgress(0, 0, 2);
  if (!flushed) return FALSE;
  if (!ok) return SetError(error);
  return TRUE;
}
