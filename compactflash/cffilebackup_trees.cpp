// The check-box trees of the backup and restore dialogs: the card's partitions, folders and files
// (ReadCardTree) and a backup folder's partition folders (ReadFolderTree), each item carrying its
// record; and the copies of the checked items (BackupCheckedItems, RestoreCheckedItems).
#include <algorithm>

#include "compactflash/cffilebackup.h"
#include "compactflash/cffilebackup_internal.h"
#include "compactflash/cftext.h"
#include "core/fileutil.h"
#include "core/safename.h"
#include "core/textutil.h"
#include "platform/files.h"
#include "platform/pausepoint.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"

using namespace cffiles;

namespace {

// Names match whole and without regard to case, since CompareNoCase has to return 0: "rpshd" is
// found under "RPSHD", "RPSHD2" is not.
bool InList(const CString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name.CompareNoCase(n) == 0) return true;
  return false;
}

bool HoldsModules(int kind) {
  return kind == CF_PARTITION_SYSTEM || kind == CF_PARTITION_DATA1 || kind == CF_PARTITION_DATA2;
}

// The image of a folder by its partition, name and the image of the folder it lies in.
int FolderImage(int kind, const CString& name, int parentImage) {
  // These names count at whatever depth they occur, because the parent image is not asked. The
  // test is limited to the system partition, so the same name on another partition falls through
  // to the tests below.
  if (kind == CF_PARTITION_SYSTEM && InList(name, {"Qvm", "System", "BASE", "ADDON", "HWD", "FW", "TMP"}))
    return CF_IMAGE_SYSTEM_FOLDER;
  if (HoldsModules(kind) && InList(name, {"RPSHD", "RPSHDS"})) return CF_IMAGE_MODULE_FOLDER;
  // These names mean something only directly below a module folder: "USERROM" in a plain folder
  // stays plain. A folder of another name inside a module folder becomes plain too, and its files
  // then get the plain file image.
  if (HoldsModules(kind) && parentImage == CF_IMAGE_MODULE_FOLDER &&
      InList(name, {"USERROM", "USERRAM", "SYSROM", "PERMMEM", "REMMEM"}))
    return CF_IMAGE_MODULE_FOLDER;
  return CF_IMAGE_FOLDER;
}

// The image of a file by the same inputs and whether its module name was read.
int FileImage(int kind, const CString& name, int parentImage, bool moduleRead) {
  switch (parentImage) {
    case CF_IMAGE_PARTITION:
      if (kind == CF_PARTITION_SYSTEM &&
          (InList(name, {"JT897", "JT894", "bootrom.sys", "HWD.uid", "FW.uid"}) || name.Find(".bin") >= 0))
        return CF_IMAGE_SYSTEM_FILE;
      return CF_IMAGE_FILE;
    case CF_IMAGE_SYSTEM_FOLDER: return CF_IMAGE_SYSTEM_FILE;
    // InsertFolderContent shows a file under its module name only when it gets
    // CF_IMAGE_MODULE_FILE here. A file whose module name could not be read therefore keeps its
    // own name in the tree and in the copy.
    case CF_IMAGE_MODULE_FOLDER: return moduleRead ? CF_IMAGE_MODULE_FILE : CF_IMAGE_SYSTEM_FILE;
    default: return CF_IMAGE_FILE;
  }
}

// The image doubles as the mark of a folder: both copy walks use this test to decide whether to
// enter or create a folder. A new folder image has to be added here as well. The partition image
// is left out because partitions are handled by the callers of those walks.
bool IsFolderImage(int image) {
  return image == CF_IMAGE_FOLDER || image == CF_IMAGE_SYSTEM_FOLDER || image == CF_IMAGE_MODULE_FOLDER;
}

// Without this test the tree builders would descend into the folder itself or back into its
// parent, until the depth limit stopped them.
bool IsDotEntry(const CString& name) { return name == "." || name == ".."; }

// "a\b" of two parts, or the second alone when the first is empty.
CString JoinRelative(const CString& first, const CString& second) {
  return first.IsEmpty() ? second : first + "\\" + second;
}

}  // namespace

// Files are ordered by the name a module file is shown under, or by their own name if no module
// name was read. The sort is stable, so entries with equal keys keep the order of the listing.
void CCFFileBackup::SortFolderEntries(std::vector<TFileBackupFolderEntry>& entries) {
  auto key = [](const TFileBackupFolderEntry& e) -> const CString& {
    return e.moduleName.IsEmpty() ? e.name : e.moduleName;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const TFileBackupFolderEntry& a, const TFileBackupFolderEntry& b) {
    return key(a).CompareNoCase(key(b)) < 0;
  });
  // The controller's own bookkeeping files come last in their folder.
  for (const char* last : {"jtmemstamp.sys", "Crm.nvs", "LOGFILE.txt"}) {
    // Each pass moves one match to the end, so the files finish in the order of this list, with
    // LOGFILE.txt last if it is present. The file's own name is compared here, not the sort key.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const TFileBackupFolderEntry& e) { return e.name.CompareNoCase(last) == 0; });
    if (it == entries.end()) continue;
    // The entry is copied first because erase invalidates the iterator.
    TFileBackupFolderEntry moved = *it;
    entries.erase(it);
    entries.push_back(moved);
  }
}

// Collapses repeated backslashes. Mode 1 does so everywhere, which suits volume paths and relative
// paths; another mode keeps a leading pair, as a network path needs it. With mode 1, the root "\"
// joined to "Qvm" gives "\\Qvm" and comes out as "\Qvm".
CString CCFFileBackup::NormalizePath(const CString& path, int mode) {
  CString p = path;
  // Runs of three go first because a single replacement of pairs would leave two backslashes of a
  // run of three or four. Four become two here and one in the replacement of pairs.
  p.Replace("\\\\\\", "\\");
  if (mode != 1 && StartsNoCase(p, "\\\\")) {
    CString rest = p.Mid(2);
    rest.Replace("\\\\", "\\");
    return "\\\\" + rest;
  }
  p.Replace("\\\\", "\\");
  return p;
}

// The record goes into m_Items, which owns it, while the tree item carries only a plain pointer to
// it. Without a tree the result is null, and the callers then read no content for the item.
HTREEITEM CCFFileBackup::InsertTreeItem(std::unique_ptr<TFileBackupItem> record, const CString& text,
                                        HTREEITEM parent, int children) {
  TVINSERTSTRUCT insert;
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = text;
  insert.item.iImage = record->image;
  insert.item.iSelectedImage = record->image;
  insert.item.cChildren = children;
  // The pointer has to be taken before the move below, which leaves record empty. It stays valid
  // afterwards, since moving a unique_ptr does not move the object it owns.
  insert.item.lParam = reinterpret_cast<LPARAM>(record.get());
  m_Items.push_back(std::move(record));
  return m_Tree ? m_Tree->InsertItem(&insert) : nullptr;
}

// The record still belongs to m_Items; callers must not delete it and must check for null. m_Tree
// is used unchecked, so the copy entry points test it before they walk the items.
TFileBackupItem* CCFFileBackup::ItemRecord(HTREEITEM item) const {
  return reinterpret_cast<TFileBackupItem*>(m_Tree->GetItemData(item));
}

// A partition counts only in state 1, while an item below it counts in every state but 0. m_Tree
// must be set.
BOOL CCFFileBackup::IsItemChecked(HTREEITEM item, BOOL partitionItem) const {
  const int state = m_Tree->GetCheckState(item);
  return partitionItem ? state == 1 : state != 0;
}

// ---- the card tree ----------------------------------------------------------------------------

void CCFFileBackup::ReadCardTree() {
  // The operation needs a name: an unnamed temporary would end on this very line. As a local it
  // ends on the early return too.
  COperation operation(*this, FALSE);
  Reset();
  if (!OpenCard(TRUE)) {
    m_MessageText = LoadText(IDS_CF_DISK_BUSY);
    return;
  }
  ReadVolumeMap();
  for (int volume = 0; volume < CF_PARTITION_KINDS && !IsCancelled(); ++volume) {
    const int kind = m_VolumeKinds[volume];
    if (kind < 0) continue;
    auto record = std::make_unique<TFileBackupItem>();
    record->image = CF_IMAGE_PARTITION;
    record->kind = kind;
    // The partition's content is read only if its item was inserted, since the children need a
    // parent handle.
    HTREEITEM item = InsertTreeItem(std::move(record), GetPartitionItemText(kind), TVI_ROOT, 1);
    if (item) BuildCardTree(volume, "\\", item, kind, CF_IMAGE_PARTITION, 0);
  }
}

// Reads one folder and hands it to InsertFolderContent, which calls back here for each subfolder
// with depth raised by one. The listing is complete before that descent, so it does not matter
// that deeper calls change the current folder of the volume.
void CCFFileBackup::BuildCardTree(int volume, const CString& folderPath, HTREEITEM parent, int kind, int parentImage,
                                  int depth) {
  // ListCardFolder is given no path, so the folder has to be made the current one first. If that
  // fails, the item stays in the tree without content.
  if (Failed(m_DI->DI_SetCurrentVolumeDir(volume, CWideText(folderPath)))) return;
  std::vector<std::pair<CString, int>> listed;
  int lastError = 0;
  if (!ListCardFolder(volume, listed, &lastError)) return;
  CStringArray folders;
  std::vector<TFileBackupFolderEntry> files;
  for (const auto& [name, attributes] : listed) {
    if (IsDotEntry(name)) continue;
    // The name would become part of a path on the PC. The test comes before folders and files are
    // told apart, so a rejected folder is missing from the tree with everything below it and
    // cannot be checked for a copy.
    if (!IsSafeHostFileName(name)) {
      RejectCardName(GetPartitionName(kind), folderPath == "\\" ? CString() : folderPath, name);
      continue;
    }
    if (attributes & CF_ATTRIBUTE_FOLDER) {
      folders.Add(name);
      continue;
    }
    TFileBackupFolderEntry entry;
    entry.name = name;
    CString module;
    // The module name is read only for files whose name fits the pattern. If reading fails,
    // moduleName stays empty and the file is listed under its own name.
    if (IsModuleFileName(name) && ReadCardModuleName(volume, NormalizePath(folderPath + "\\" + name, 1), module))
      entry.moduleName = module + ".qv";
    files.push_back(entry);
  }
  InsertFolderContent(folders, files, parent, kind, parentImage, volume, folderPath, TRUE, CString(), depth);
}

// Inserts the sorted folders and then the sorted files of one folder, all in one step, and then
// each folder's content below its item. Card tree: paths are full volume paths; folder tree:
// relative to the partition folder.
void CCFFileBackup::InsertFolderContent(CStringArray& folders, std::vector<TFileBackupFolderEntry>& files,
                                        HTREEITEM parent, int kind, int parentImage, int volume,
                                        const CString& folderPath, BOOL cardTree, const CString& partition,
                                        int depth) {
  SortFolderEntries(files);
  SortStringArray(folders);
  if (IsCancelled()) return;
  const int folderCount = folders.GetSize();
  const size_t count = static_cast<size_t>(folderCount) + files.size();
  if (count == 0) return;
  std::vector<CString> texts;
  std::vector<CString> childPaths;
  std::vector<int> images;
  texts.reserve(count);
  childPaths.reserve(static_cast<size_t>(folderCount));
  // Sized once for the whole level. Folders take the first places and files the rest: with two
  // folders and three files, places 0 and 1 are folders and 2 to 4 files. The descent below relies
  // on this to pair items, childPaths and images by index.
  std::vector<TVINSERTSTRUCT> inserts(count);
  auto describe = [&](std::unique_ptr<TFileBackupItem> record, const CString& text, int children) {
    // texts.size() is the index of the next free place, so it must be read before the text is
    // added; that keeps each insert and its text at the same index.
    TVINSERTSTRUCT& insert = inserts[texts.size()];
    texts.push_back(text);
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.iImage = record->image;
    insert.item.iSelectedImage = record->image;
    insert.item.cChildren = children;
    insert.item.lParam = reinterpret_cast<LPARAM>(record.get());
    m_Items.push_back(std::move(record));
  };
  for (const CString& name : folders) {
    auto record = std::make_unique<TFileBackupItem>();
    record->volume = volume;
    record->image = FolderImage(kind, name, parentImage);
    // In the folder tree a folder's record holds only its bare name, and RestoreTreeItems builds
    // the full path while it descends. File records hold the whole relative path in both trees.
    record->path = cardTree ? NormalizePath(folderPath + "\\" + name, 1) : name;
    childPaths.push_back(cardTree ? record->path : JoinRelative(folderPath, name));
    images.push_back(record->image);
    // Folders are marked as having children before their content is read, so an empty folder
    // carries the mark too.
    describe(std::move(record), name, 1);
  }
  for (const TFileBackupFolderEntry& file : files) {
    auto record = std::make_unique<TFileBackupItem>();
    record->volume = volume;
    record->image = FileImage(kind, file.name, parentImage, !file.moduleName.IsEmpty());
    CString text = file.name;
    if (cardTree) {
      record->path = NormalizePath(folderPath + "\\" + file.name, 1);
      // path keeps the real name, which is needed to open the file; shownPath carries the module
      // name, which the copy uses for its target.
      if (record->image == CF_IMAGE_MODULE_FILE) record->shownPath = NormalizePath(folderPath + "\\" + file.moduleName, 1);
    } else {
      record->path = JoinRelative(folderPath, file.name);
      if (record->image == CF_IMAGE_MODULE_FILE) record->shownPath = JoinRelative(folderPath, file.moduleName);
    }
    if (record->image == CF_IMAGE_MODULE_FILE) text = file.moduleName;
    describe(std::move(record), text, 0);
  }
  // The texts are in place now (the vector no longer grows).
  for (size_t i = 0; i < count; ++i) inserts[i].item.pszText = texts[i];
  std::vector<HTREEITEM> items(count, nullptr);
  // Without a tree the handles stay null, and the loop below then skips each folder.
  if (m_Tree) m_Tree->InsertItems(inserts.data(), static_cast<int>(count), items.data());
  for (int i = 0; i < folderCount; ++i) {
    if (IsCancelled()) return;
    if (!items[static_cast<size_t>(i)]) continue;
    const CString& childPath = childPaths[static_cast<size_t>(i)];
    // Partitions start at depth 0. With kMaxDepth at 64, a folder found while listing depth 63
    // keeps its item but is reported instead of read.
    if (depth + 1 >= kMaxDepth) {
      AddMessage(Format1(IDS_CF_FILES_MISSING, CString(GetPartitionName(kind)) + ":" + childPath));
      continue;
    }
    if (cardTree)
      BuildCardTree(volume, childPath, items[static_cast<size_t>(i)], kind, images[static_cast<size_t>(i)], depth + 1);
    else
      BuildFolderTree(partition, childPath, items[static_cast<size_t>(i)], kind, images[static_cast<size_t>(i)],
                      depth + 1);
  }
}

void CCFFileBackup::BackupCheckedItems() {
  COperation operation(*this, FALSE);
  // State left from an earlier run is reset before any item is looked at.
  m_ModuleIndexes.clear();
  m_Markers.clear();
  m_Cancel = 0;
  m_YesToAll = 0;
  StartFileProgress();
  // Each copy reports its own messages: those of the tree read were shown when it ended.
  m_MessageText.Empty();
  if (!m_Tree || !OpenCard(TRUE)) return;
  CString error;
  if (!m_Host->Open(m_BackupDir, TRUE, error)) {
    AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
    return;
  }
  int volume = 0;
  for (HTREEITEM item = m_Tree->GetChildItem(TVI_ROOT); item && !IsCancelled();
       item = m_Tree->GetNextSiblingItem(item), ++volume) {
    if (!IsItemChecked(item, TRUE)) continue;
    const TFileBackupItem* record = ItemRecord(item);
    if (!record) continue;
    const CString partition = GetPartitionName(record->kind);
    if (!CheckVolumeForBackup(volume, partition)) continue;
    // The partition folder is made even when nothing below it is checked. A failure is reported
    // and costs only this partition.
    if (!m_Host->Enter(partition, TRUE, error)) {
      AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
      continue;
    }
    BackupTreeItems(item, volume, partition);
  }
  ShowFileProgress();  // the files copied since the last shown position
  // A cancelled backup skips this flush; the files written up to then stay where they are.
  if (!IsCancelled() && !m_Host->Sync(error)) AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
}

void CCFFileBackup::BackupTreeItems(HTREEITEM item, int volume, const CString& partition) {
  for (HTREEITEM child = m_Tree->GetChildItem(item); child && !IsCancelled(); child = m_Tree->GetNextSiblingItem(child)) {
    if (!IsItemChecked(child, FALSE)) continue;
    const TFileBackupItem* record = ItemRecord(child);
    if (!record) continue;
    // A module file is stored on the PC under its module name, while the copy below still reads it
    // by its real path on the card.
    const CString name = record->shownPath.IsEmpty() ? record->path : record->shownPath;
    // Card paths start with a backslash, so the partition name can be put directly in front:
    // "\RPSHD\Pump.qv" becomes the partition name followed by "\RPSHD\Pump.qv".
    const CString target = NormalizePath(partition + name, 1);
    CString error;
    // Entering with create set makes the folder even if no file in it is checked. If it cannot be
    // entered, the whole branch below it is skipped.
    if (IsFolderImage(record->image) && !m_Host->Enter(target, TRUE, error)) {
      AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
      continue;
    }
    if (m_Tree->ItemHasChildren(child)) {
      BackupTreeItems(child, volume, partition);
    } else {
      // Folders precede files in the tree, so a deeper folder may be the entered one by now. The
      // copy is therefore given the full target path.
      CopyFileFromCard(volume, record->path, target);
      StepFileProgress();
    }
  }
}

// ---- the backup-folder tree -------------------------------------------------------------------

void CCFFileBackup::ReadFolderTree() {
  COperation operation(*this, FALSE);
  Reset();
  // The folders are noted first and inserted afterwards, so partitions appear in the order of
  // their kinds, not of the disk listing, and two folders differing only in case give one item.
  BOOL found[CF_PARTITION_KINDS] = {};
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(m_SourceDir + "\\*.*", &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      // A link is listed nowhere in the tree: a restore copies nothing it leads to.
      if (::IsSymbolicLink(m_SourceDir + "\\" + data.cFileName)) continue;
      for (int kind = 0; kind < CF_PARTITION_KINDS; ++kind)
        if (CString(data.cFileName).CompareNoCase(GetPartitionName(kind)) == 0) found[kind] = TRUE;
    } while (FindNextFile(find, &data));
    FindClose(find);
  }
  for (int kind = 0; kind < CF_PARTITION_KINDS && !IsCancelled(); ++kind) {
    if (!found[kind]) continue;
    auto record = std::make_unique<TFileBackupItem>();
    record->image = CF_IMAGE_PARTITION;
    record->kind = kind;
    HTREEITEM item = InsertTreeItem(std::move(record), GetPartitionItemText(kind), TVI_ROOT, 1);
    if (item) BuildFolderTree(GetPartitionName(kind), CString(), item, kind, CF_IMAGE_PARTITION, 0);
  }
}

void CCFFileBackup::BuildFolderTree(const CString& partition, const CString& relativePath, HTREEITEM parent, int kind,
                                    int parentImage, int depth) {
  const CString folder = relativePath.IsEmpty() ? m_SourceDir + "\\" + partition
                                                : m_SourceDir + "\\" + partition + "\\" + relativePath;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(folder + "\\*.*", &data);
  if (find == INVALID_HANDLE_VALUE) return;
  CStringArray folders;
  std::vector<TFileBackupFolderEntry> files;
  do {
    // Leaves by break so that FindClose still runs; the check after the loop then drops the
    // incomplete lists.
    if (IsCancelled()) break;
    const CString name = data.cFileName;
    // Links to files and to folders are both left out here, before the kind is tested. Following a
    // folder link could lead the descent back to a folder above.
    if (IsDotEntry(name) || ::IsSymbolicLink(folder + "\\" + name)) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      folders.Add(name);
      continue;
    }
    TFileBackupFolderEntry entry;
    entry.name = name;
    CString module;
    if (IsModuleFileName(name) && ReadModuleName(folder + "\\" + name, module)) entry.moduleName = module + ".qv";
    files.push_back(entry);
  } while (FindNextFile(find, &data));
  FindClose(find);
  if (IsCancelled()) return;
  // The volume is given as 0 because a backup folder has none; RestoreCheckedItems finds the real
  // one by the partition's kind.
  InsertFolderContent(folders, files, parent, kind, parentImage, 0, relativePath, FALSE, partition, depth);
}

void CCFFileBackup::RestoreCheckedItems() {
  COperation operation(*this, FALSE);
  m_ModuleIndexes.clear();
  m_Markers.clear();
  m_Cancel = 0;
  m_YesToAll = 0;
  StartFileProgress();
  m_MessageText.Empty();
  if (!m_Tree || !OpenCard(FALSE)) return;
  CString error;
  // Opened without create: a missing source folder is an error and ends the restore before
  // anything is copied.
  if (!m_Host->Open(m_SourceDir, FALSE, error)) {
    AddMessage(error);
    return;
  }
  ReadVolumeMap();
  for (HTREEITEM item = m_Tree->GetChildItem(TVI_ROOT); item && !IsCancelled(); item = m_Tree->GetNextSiblingItem(item)) {
    if (!IsItemChecked(item, TRUE)) continue;
    const TFileBackupItem* record = ItemRecord(item);
    if (!record) continue;
    // The partition's record holds its kind, not a volume number, so the volume is looked up on
    // the card now open.
    const int volume = FindVolumeOfKind(record->kind);
    if (volume < 0) continue;  // the card lacks this partition
    RestoreTreeItems(item, GetPartitionName(record->kind), CString(), record->kind, volume);
  }
  ShowFileProgress();  // the files copied since the last shown position
  if (!IsCancelled()) FlushCard();
  m_ModuleIndexes.clear();
  m_Markers.clear();
}

void CCFFileBackup::RestoreTreeItems(HTREEITEM item, const CString& partition, const CString& cardFolder, int kind,
                                     int volume) {
  for (HTREEITEM child = m_Tree->GetChildItem(item); child && !IsCancelled(); child = m_Tree->GetNextSiblingItem(child)) {
    if (!IsItemChecked(child, FALSE)) continue;
    const TFileBackupItem* record = ItemRecord(child);
    if (!record) continue;
    // Folder-tree paths have no leading backslash, so one is added: "RPSHD\Pump.qv" becomes
    // "\RPSHD\Pump.qv".
    const CString cardPath = "\\" + (record->shownPath.IsEmpty() ? record->path : record->shownPath);
    CString folderPath;
    if (IsFolderImage(record->image)) {
      // cardFolder already starts with a backslash below the first level, so joining doubles it:
      // "\RPSHD" and "USERROM" give "\\RPSHD\USERROM", which mode 1 reduces to "\RPSHD\USERROM".
      // Another mode would keep the leading pair.
      folderPath = NormalizePath(cardFolder.IsEmpty() ? "\\" + record->path : "\\" + cardFolder + "\\" + record->path, 1);
      // The walk goes from the top down, so a folder is requested before those inside it and
      // before its files are copied.
      m_DI->DI_CreateVolumeDir(volume, CWideText(folderPath));
    }
    if (m_Tree->ItemHasChildren(child)) {
      RestoreTreeItems(child, partition, folderPath, kind, volume);
    } else {
      // The source is named as it is on the disk, the target by the module name where there is
      // one.
      CopyFileToCard(volume, partition, partition + "\\" + record->path, cardPath);
      StepFileProgress();
      // A watcher may hold the restore here, after a file went to the card.
      PausePoint("card-file-written");
    }
  }
}
