// The commands CFBackupFiles and CFRestoreFiles: the selection text is turned into copy entries
// (files and folders in the order they are to be copied), then the entries are copied while the
// command's bar advances. Every failure adds a line to the message text; a non-empty text fails
// the command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "compactflash/cffilebackup.h"
#include "compactflash/cffilebackup_internal.h"
#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "core/fileutil.h"
#include "core/safename.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

using namespace cffiles;

namespace {

const int kProgressMax = 1000000;

struct TPrefix {
  const char* prefix;
  const char* name;
  int kind;
};
const TPrefix kPrefixes[] = {
    {"SYSTEM:", "SYSTEM", CF_PARTITION_SYSTEM},
    {"DATA1:", "DATA1", CF_PARTITION_DATA1},
    {"DATA2:", "DATA2", CF_PARTITION_DATA2},
    {"USER:", "USER", CF_PARTITION_USER},
};

// The whole card by its partition count.
CString WholeCardSelection(int partitions) {
  switch (partitions) {
    case 1: return "SYSTEM:*";
    case 2: return "SYSTEM:* | USER:*";
    case 3: return "SYSTEM:* | DATA1:* | DATA2:*";
    case 4: return "SYSTEM:* | DATA1:* | DATA2:* | USER:*";
    default: return CString();
  }
}

int PartitionCount(const int map[CF_PARTITION_KINDS]) {
  int n = 0;
  for (int v = 0; v < CF_PARTITION_KINDS; ++v)
    if (map[v] >= 0) ++n;
  return n;
}

// Whether a listed name passes the mask of a selection entry.
bool TakesEntry(const CString& name, BOOL folder, const CString& mask) {
  if (folder) return name != "." && name != ".." && mask.Find("*.") < 0;
  if (mask == "*.*" || mask == "*") return true;
  CString tail = mask;
  tail.Remove('*');
  return EndsNoCase(name, tail);
}

// A path of a selection entry stays inside its partition: every part between backslashes is a
// name of its own (never ".." as a whole part, no drive; empty parts are skipped); the mask part
// may hold "*".
bool IsSafeEntryPath(const CString& rest) { return IsSafeRelativeHostPath(rest) ? true : false; }

// The path with its empty parts left out and its parts joined by backslashes ("/" separates as
// "\" does: "a\\\\b\\" and "/a/b/" are "a\\b").
CString WithoutEmptyParts(const CString& path) {
  CString out;
  int start = 0;
  while (start <= path.GetLength()) {
    int slash = start;
    while (slash < path.GetLength() && !IsPathSeparator(path[slash])) ++slash;
    if (slash > start) {
      if (!out.IsEmpty()) out += "\\";
      out += path.Mid(start, slash - start);
    }
    start = slash + 1;
  }
  return out;
}

// Folder and mask of a mask entry, split at its last separator of either kind.
void SplitMaskEntry(const CString& rest, CString& folder, CString& mask) {
  int slash = rest.GetLength() - 1;
  while (slash >= 0 && !IsPathSeparator(rest[slash])) --slash;
  folder = slash >= 0 ? rest.Left(slash) : CString();
  mask = slash >= 0 ? rest.Mid(slash + 1) : rest;
}

}  // namespace

BOOL CCFFileBackup::RequestPartitions(const CString& selection, BOOL want[CF_PARTITION_KINDS]) const {
  want[CF_PARTITION_SYSTEM] = FindNoCase(selection, "SYSTEM:", 0) >= 0;
  want[CF_PARTITION_DATA1] = want[CF_PARTITION_DATA2] =
      FindNoCase(selection, "DATA1:", 0) >= 0 || FindNoCase(selection, "DATA2:", 0) >= 0;
  want[CF_PARTITION_USER] = FindNoCase(selection, "USER:", 0) >= 0;
  return TRUE;
}

void CCFFileBackup::DropAbsentPartitions(BOOL checkBackupFolders, const int folderMap[CF_PARTITION_KINDS]) {
  BOOL want[CF_PARTITION_KINDS];
  RequestPartitions(m_Selection, want);
  if (checkBackupFolders && want[CF_PARTITION_SYSTEM]) FindFolderOfKind(folderMap, CF_PARTITION_SYSTEM, "SYSTEM");
  for (int kind = 0; kind < CF_PARTITION_KINDS; ++kind) {
    if (!want[kind] || FindVolumeOfKind(kind) >= 0) continue;
    AddMessage(Format1(IDS_CF_FILES_NO_PARTITION, GetPartitionName(kind)));
    if (kind == CF_PARTITION_DATA1 || kind == CF_PARTITION_DATA2) {
      RemovePartitionEntries("DATA1");
      RemovePartitionEntries("DATA2");
    } else {
      RemovePartitionEntries(GetPartitionName(kind));
    }
  }
}

int CCFFileBackup::FindFolderOfKind(const int folderMap[CF_PARTITION_KINDS], int kind, LPCTSTR partition) {
  for (int i = 0; i < CF_PARTITION_KINDS; ++i)
    if (folderMap[i] == kind) return i;
  AddMessage(Format1(IDS_CF_FILES_NO_BACKUP_PART, partition));
  RemovePartitionEntries(partition);
  return -1;
}

// Classifies the entries of the selection in order and collects each. FALSE when cancelled.
BOOL CCFFileBackup::RunEntryLoop(BOOL backup, CopyEntries& entries) {
  CStringArray pieces;
  SplitSelectionList(m_Selection, pieces);
  int volume = -1;
  CString partition;
  BOOL havePartition = FALSE;
  for (const CString& entry : pieces) {
    if (IsCancelled()) return FALSE;
    CString rest;
    const TPrefix* matched = nullptr;
    const TPrefix* bare = nullptr;
    for (const TPrefix& p : kPrefixes) {
      if (StartsNoCase(entry, p.prefix)) {
        matched = &p;
        break;
      }
      if (StartsNoCase(entry, p.name)) bare = &p;
    }
    if (matched) {
      rest = entry.Mid(static_cast<int>(std::strlen(matched->prefix)));
      volume = FindVolumeOfKind(matched->kind);
      partition = matched->name;
      havePartition = TRUE;
      if (backup && volume >= 0) {
        // A partition that cannot be read is never backed up as an empty folder; its folder is
        // entered from the backup folder without following a link planted in its place.
        CString error;
        if (!CheckVolumeForBackup(volume, partition)) {
          volume = -1;
        } else if (!m_Host->Enter(partition, TRUE, error)) {
          AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
          volume = -1;
        }
      }
      if (!backup && volume >= 0 && !CheckVolumeForRestore(volume, partition)) volume = -1;
    } else if (bare) {
      AddMessage(Format1(IDS_CF_FILES_SYNTAX, bare->name));
      continue;
    } else if (!havePartition) {
      // A continuation with nothing to continue names no partition: never skipped silently.
      if (!entry.IsEmpty()) AddMessage(Format1(IDS_CF_FILES_NO_PREFIX, entry));
      continue;
    } else {
      rest = entry;
    }
    if (rest.IsEmpty()) continue;
    if (!IsSafeEntryPath(rest)) {
      // The path would lead out of the partition's folder: never joined into one.
      AddMessage(Format1(IDS_CF_FILES_MISSING, partition + ":\\" + rest));
      continue;
    }
    CollectEntry(backup, WithoutEmptyParts(rest), volume, partition, entries);
  }
  return IsCancelled() ? FALSE : TRUE;
}

void CCFFileBackup::CollectEntry(BOOL backup, const CString& rest, int volume, const CString& partition,
                                 CopyEntries& entries) {
  if (backup)
    CollectCardEntry(rest, volume, partition, entries);
  else
    CollectFolderEntry(rest, volume, partition, entries);
}

// ---- backup -----------------------------------------------------------------------------------

void CCFFileBackup::ExecuteCFBackupFiles() {
  COperation operation(*this, TRUE);
  Reset();
  RemoveEscapedLineBreaks(m_Selection);
  const BOOL wholeCard = m_Selection == "*";
  AddMirroredEntries();
  m_Cancel = 0;
  if (!OpenCard(TRUE)) return;
  CString error;
  if (!m_Host->Open(m_BackupDir, TRUE, error)) {
    AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
    return;
  }
  ReadVolumeMap();
  if (IsCancelled()) return;
  if (wholeCard) {
    // A card without a partition (zero-filled, or its table gone) gives nothing to back up: the
    // line fails instead of saving an empty folder.
    if (PartitionCount(m_VolumeKinds) == 0) {
      AddMessage(Format1(IDS_CF_FILES_NO_VOLUMES, GetCardDisplayName(m_DiskNumber)));
      return;
    }
    m_Selection = WholeCardSelection(PartitionCount(m_VolumeKinds));
  } else
    DropAbsentPartitions(FALSE, nullptr);

  CopyEntries entries;
  if (!RunEntryLoop(TRUE, entries)) return;

  const int n = static_cast<int>(entries.size());
  int position = 0;
  SetProgress(0);
  for (const TFileBackupCopyEntry& e : entries) {
    if (IsCancelled()) return;
    if (e.attributes & CF_ATTRIBUTE_FOLDER) {
      if (!m_Host->Enter(e.destination, TRUE, error)) AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
    } else {
      CopyFileFromCard(e.volume, e.source, e.destination);
    }
    position += kProgressMax / n;
    SetProgress(position);
  }
  // Every file was written under a temporary name and renamed; the tree becomes durable at once.
  if (!IsCancelled() && !m_Host->Sync(error)) AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
  SetProgress(kProgressMax);
}

void CCFFileBackup::CollectCardEntry(const CString& rest, int volume, const CString& partition, CopyEntries& entries) {
  if (volume < 0) return;
  if (rest.Find('*') >= 0) {
    CString folder, mask;
    SplitMaskEntry(rest, folder, mask);
    CollectCardFiles(folder, mask, volume, partition, entries, 0);
    return;
  }
  const CString cardPath = "\\" + rest;
  const CString destination = partition + "\\" + rest;
  CString shown;
  shown.Format("%s:%s", partition.GetString(), cardPath.GetString());
  int attributes = 0;
  const int r = m_DI->DI_GetVolumeDirEntryInfo(volume, CWideText(cardPath), &attributes, nullptr, nullptr, nullptr,
                                               nullptr);
  if (Failed(r) && Code(r) == 2) {
    // Absent under this name: it may name a module by its module name.
    if (IsModuleFileName(FileNameOf(cardPath))) {
      const CString file = FileNameOf(cardPath);
      const CString module = file.Left(file.GetLength() - 3);
      const CString folder = FolderOf(cardPath);
      const TFileBackupModuleIndex* index = FindOrBuildModuleIndex(volume, folder);
      for (int i = 0; i < index->moduleNames.GetSize(); ++i) {
        if (index->moduleNames[i] != module) continue;
        TFileBackupCopyEntry e;
        e.volume = volume;
        e.source = folder + "\\" + index->fileNames[i];
        e.destination = destination;
        entries.push_back(e);
        return;
      }
    }
    AddMessage(Format1(IDS_CF_FILES_MISSING, shown));
    return;
  }
  if (Failed(r)) {
    // Present or not cannot be told: no entry with attributes nobody read.
    CString withCode;
    withCode.Format("%s (%d)", shown.GetString(), Code(r));
    AddMessage(Format1(IDS_CF_FILES_MISSING, withCode));
    return;
  }
  TFileBackupCopyEntry e;
  e.volume = volume;
  e.source = cardPath;
  e.destination = destination;
  e.attributes = attributes;
  entries.push_back(e);
}

void CCFFileBackup::CollectCardFiles(const CString& folder, const CString& mask, int volume, const CString& partition,
                                     CopyEntries& entries, int depth) {
  const CString listed = "\\" + folder;
  CString shown;
  shown.Format("%s:%s", partition.GetString(), listed.GetString());
  if (IsCancelled()) return;
  const int entered = m_DI->DI_SetCurrentVolumeDir(volume, CWideText(listed));
  if (Failed(entered)) {
    // A folder that is not there is named, as when its listing fails so.
    if (Code(entered) == 2 || Code(entered) == 3) AddMessage(Format1(IDS_CF_FILES_MISSING, shown));
    return;
  }
  std::vector<std::pair<CString, int>> found;
  int lastError = 0;
  if (!ListCardFolder(volume, found, &lastError)) return;
  if (lastError == 2 || lastError == 3) AddMessage(Format1(IDS_CF_FILES_MISSING, shown));

  std::vector<std::pair<CString, int>> folders, files;
  for (const auto& [name, attributes] : found) {
    const BOOL isFolder = (attributes & CF_ATTRIBUTE_FOLDER) != 0;
    if (!TakesEntry(name, isFolder, mask)) continue;
    // A name that cannot become a host file name is not copied, and said so.
    if (!IsSafeHostFileName(name)) {
      RejectCardName(partition, folder.IsEmpty() ? CString() : listed, name);
      continue;
    }
    (isFolder ? folders : files).emplace_back(name, attributes);
  }
  const CString sourceBase = folder.IsEmpty() ? CString() : "\\" + folder;
  const CString targetBase = folder.IsEmpty() ? partition : partition + "\\" + folder;
  for (const auto& [name, attributes] : folders) {
    TFileBackupCopyEntry e;
    e.volume = volume;
    e.source = sourceBase + "\\" + name;
    e.destination = targetBase + "\\" + name;
    e.attributes = CF_ATTRIBUTE_FOLDER;
    entries.push_back(e);
    if (mask != "*") continue;
    if (depth + 1 >= kMaxDepth) {
      AddMessage(Format1(IDS_CF_FILES_MISSING, shown + "\\" + name));
      continue;
    }
    CollectCardFiles(folder.IsEmpty() ? name : folder + "\\" + name, "*", volume, partition, entries, depth + 1);
    if (IsCancelled()) return;
  }
  for (const auto& [name, attributes] : files) {
    TFileBackupCopyEntry e;
    e.volume = volume;
    e.source = sourceBase + "\\" + name;
    e.destination = targetBase + "\\" + name;
    entries.push_back(e);
  }
}

// ---- restore ----------------------------------------------------------------------------------

// A card volume holds one of two files whose names differ only in case: of two entries bound for
// one name there (other files of the backup folder, not the same one named twice) the later is
// left out and named, so the line does not succeed while a file is missing on the card.
void CCFFileBackup::DropCaseClashes(CopyEntries& entries) {
  std::unordered_map<std::u16string, size_t> taken;  // volume and folded destination: the entry kept
  CopyEntries kept;
  kept.reserve(entries.size());
  for (TFileBackupCopyEntry& e : entries) {
    std::u16string key = CaseFoldedName(e.destination);
    key.insert(key.begin(), static_cast<char16_t>(e.volume + 1));
    const auto [at, isNew] = taken.emplace(std::move(key), kept.size());
    if (!isNew) {
      const TFileBackupCopyEntry& first = kept[at->second];
      const bool folder = (e.attributes & CF_ATTRIBUTE_FOLDER) != 0;
      // Two folders of one name become one on the card (their files are looked at one by one);
      // the same file named twice is copied twice, as before.
      const bool clash = folder != ((first.attributes & CF_ATTRIBUTE_FOLDER) != 0) || (!folder && first.source != e.source);
      if (clash) {
        CString text;
        AfxFormatString2(text, IDS_NAME_LEFT_OUT_FOR_CASE, ShownName(m_SourceDir + "\\" + first.source),
                         ShownName(m_SourceDir + "\\" + e.source));
        AddMessage(text);
        continue;
      }
    }
    kept.push_back(std::move(e));
  }
  entries.swap(kept);
}

void CCFFileBackup::ExecuteCFRestoreFiles() {
  COperation operation(*this, TRUE);
  Reset();
  RemoveEscapedLineBreaks(m_Selection);
  if (!DirectoryExists(m_SourceDir)) {
    m_MessageText = Format1(IDS_FOLDER_MISSING, m_SourceDir);
    return;
  }
  const BOOL wholeCard = m_Selection == "*";
  AddMirroredEntries();
  m_Cancel = 0;
  if (!OpenCard(FALSE)) return;
  CString error;
  if (!m_Host->Open(m_SourceDir, FALSE, error)) {
    m_MessageText = error;
    return;
  }
  ReadVolumeMap();
  if (IsCancelled()) return;

  int folderMap[CF_PARTITION_KINDS] = {-1, -1, -1, -1};
  int n = 0;
  if (DirectoryExists(m_SourceDir + "\\SYSTEM")) folderMap[n++] = CF_PARTITION_SYSTEM;
  if (DirectoryExists(m_SourceDir + "\\DATA1") || DirectoryExists(m_SourceDir + "\\DATA2")) {
    folderMap[n++] = CF_PARTITION_DATA1;
    folderMap[n++] = CF_PARTITION_DATA2;
  }
  if (DirectoryExists(m_SourceDir + "\\USER")) folderMap[n++] = CF_PARTITION_USER;

  if (wholeCard) {
    // What the folder holds; a partition the card lacks is skipped later (its volume is -1).
    CStringArray parts;
    for (int i = 0; i < n; ++i) {
      if (folderMap[i] == CF_PARTITION_SYSTEM) parts.Add("SYSTEM:*");
      if (folderMap[i] == CF_PARTITION_DATA1) parts.Add("DATA1:* | DATA2:*");
      if (folderMap[i] == CF_PARTITION_USER) parts.Add("USER:*");
    }
    m_Selection.Empty();
    for (int i = 0; i < parts.GetSize(); ++i) m_Selection += (i ? " | " : "") + parts[i];
  } else {
    DropAbsentPartitions(TRUE, folderMap);
  }

  CopyEntries entries;
  if (!RunEntryLoop(FALSE, entries)) return;
  DropCaseClashes(entries);

  const int count = static_cast<int>(entries.size());
  int position = m_ProgressMode ? kProgressMax / 2 : 0;
  const int step = count ? (m_ProgressMode ? (kProgressMax / count) / 2 : kProgressMax / count) : 0;
  SetProgress(position);
  for (const TFileBackupCopyEntry& e : entries) {
    if (IsCancelled()) return;
    if (e.attributes & CF_ATTRIBUTE_FOLDER)
      m_DI->DI_CreateVolumeDir(e.volume, CWideText(e.destination));
    else
      CopyFileToCard(e.volume, e.partition, e.source, e.destination);
    // A watcher may hold the restore here, after a file went to the card.
    if (!(e.attributes & CF_ATTRIBUTE_FOLDER)) PausePoint("card-file-written");
    position += step;
    SetProgress(position);
  }
  FlushCard();
  SetProgress(kProgressMax);
}

void CCFFileBackup::CollectFolderEntry(const CString& rest, int volume, const CString& partition,
                                       CopyEntries& entries) {
  if (volume < 0) return;
  if (rest.Find('*') >= 0) {
    CString folder, mask;
    SplitMaskEntry(rest, folder, mask);
    CollectFolderFiles(folder, mask, volume, partition, entries, 0);
    return;
  }
  // Only a folder or a regular file inside the source folder, reached without a link.
  const CString relative = partition + "\\" + rest;
  CString error;
  TFileBackupCopyEntry e;
  e.volume = volume;
  e.partition = partition;
  e.source = relative;
  e.destination = "\\" + rest;
  if (m_Host->Enter(relative, FALSE, error)) {
    e.attributes = CF_ATTRIBUTE_FOLDER;
    entries.push_back(e);
    return;
  }
  const int fd = m_Host->Enter(FolderOf(relative), FALSE, error) ? m_Host->OpenFile(FileNameOf(relative)) : -1;
  if (fd < 0) {
    if (errno == ELOOP || errno == EINVAL)
      AddMessage(NotCopiedText(m_Host->Shown(FileNameOf(relative))));
    else
      AddMessage(Format1(IDS_CF_FILES_MISSING, m_SourceDir + "\\" + relative));
    return;
  }
  ::close(fd);
  entries.push_back(e);
}

void CCFFileBackup::CollectFolderFiles(const CString& folder, const CString& mask, int volume, const CString& partition,
                                       CopyEntries& entries, int depth) {
  if (IsCancelled()) return;
  const CString relative = folder.IsEmpty() ? partition : partition + "\\" + folder;
  const CString listed = m_SourceDir + "\\" + relative;
  CString error;
  std::vector<CHostTree::TEntry> found;
  if (!m_Host->Enter(relative, FALSE, error)) {
    // A folder that is not there is named by its path in the backup folder, as a missing file is.
    AddMessage(errno == ENOENT || error.IsEmpty() ? Format1(IDS_CF_FILES_MISSING, listed) : error);
    return;
  }
  if (!m_Host->List(found, error)) {
    AddMessage(error.IsEmpty() ? Format1(IDS_CF_FILES_MISSING, listed) : error);
    return;
  }
  // In the order the layer's folder listing gives: names without case, then by their bytes.
  std::sort(found.begin(), found.end(), [](const CHostTree::TEntry& a, const CHostTree::TEntry& b) {
    const int c = a.name.CompareNoCase(b.name);
    return c != 0 ? c < 0 : std::strcmp(a.name, b.name) < 0;
  });
  CStringArray folders, files;
  for (const CHostTree::TEntry& entry : found) {
    if (IsCancelled()) return;
    if (entry.name.GetLength() >= MAX_PATH) continue;
    const BOOL isFolder = entry.kind == 1;
    if (entry.kind == 2) {
      // A link (or a device, a pipe) is never followed: named, and the line fails.
      if (TakesEntry(entry.name, FALSE, mask)) AddMessage(NotCopiedText(m_Host->Shown(entry.name)));
      continue;
    }
    // A writer's temporary file (being written, or left by a killed write) is no file of the backup.
    if (!isFolder && IsTreeTempName(entry.name)) continue;
    if (TakesEntry(entry.name, isFolder, mask)) (isFolder ? folders : files).Add(entry.name);
  }
  const CString targetBase = folder.IsEmpty() ? CString() : "\\" + folder;
  for (const CString& name : folders) {
    TFileBackupCopyEntry e;
    e.volume = volume;
    e.partition = partition;
    e.source = relative + "\\" + name;
    e.destination = targetBase + "\\" + name;
    e.attributes = CF_ATTRIBUTE_FOLDER;
    entries.push_back(e);
    if (mask != "*") continue;
    if (depth + 1 >= kMaxDepth) {
      AddMessage(Format1(IDS_CF_FILES_MISSING, m_SourceDir + "\\" + e.source));
      continue;
    }
    CollectFolderFiles(folder.IsEmpty() ? name : folder + "\\" + name, "*", volume, partition, entries, depth + 1);
    if (IsCancelled()) return;
  }
  for (const CString& name : files) {
    TFileBackupCopyEntry e;
    e.volume = volume;
    e.partition = partition;
    e.source = relative + "\\" + name;
    e.destination = targetBase + "\\" + name;
    entries.push_back(e);
  }
}
