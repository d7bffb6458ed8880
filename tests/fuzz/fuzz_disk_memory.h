// A disk held in memory for the fuzz targets of the disk-image readers.
#pragma once
#include <cstring>
#include <vector>

#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"

class CMemoryDisk : public CIntfBase {
public:
  // The bytes stay the caller's (a fuzz target reuses one buffer).
  explicit CMemoryDisk(std::vector<BYTE>& data) : m_data(data) {}
  BOOL ReadSectors(void* buf, DWORD* count, ULONGLONG offset) override {
    if (offset >= m_data.size()) { *count = 0; return TRUE; }
    *count = static_cast<DWORD>(std::min<ULONGLONG>(*count, m_data.size() - offset));
    std::memcpy(buf, m_data.data() + offset, *count);
    return TRUE;
  }
  BOOL WriteSectors(const void* buf, DWORD* count, ULONGLONG offset) override {
    if (offset >= m_data.size()) { *count = 0; return TRUE; }
    *count = static_cast<DWORD>(std::min<ULONGLONG>(*count, m_data.size() - offset));
    std::memcpy(m_data.data() + offset, buf, *count);
    return TRUE;
  }
  BOOL GetDeviceInfo(ULONGLONG* size, DWORD* media, DWORD* bus, std::u16string* text) override {
    *size = m_data.size();
    *media = 12;
    *bus = 0;
    text->clear();
    return TRUE;
  }

private:
  std::vector<BYTE>& m_data;
};

// Walks what the engine found: partitions, every volume's data, its root and one level below,
// a file read into memory, and the check.
inline void WalkDisk(CDiskFunc& e) {
  for (int i = 0; i < e.PartitionCount(); ++i) {
    TPartitionInfo p;
    e.GetPartitionInfo(i, &p);
    CVolumeFunc* v = e.GetVolume(i);
    if (!v) continue;
    TVolumeInfo vi;
    v->GetVolumeInfo(&vi);
    TVolumeFormatInfo fi;
    v->GetFormatInfo(&fi);
    TDirEntryInfo d;
    std::vector<std::u16string> dirs;
    for (BOOL r = TRUE; e.FindNextVolumeDirEntry(i, r, 0, &d) && dirs.size() < 64; r = FALSE)
      dirs.push_back(d.name);
    for (size_t k = 0; k < dirs.size() && k < 8; ++k) {
      e.SetCurrentVolumeDir(i, u"\\" + dirs[k]);
      for (BOOL r = TRUE; e.FindNextVolumeDirEntry(i, r, 0, &d); r = FALSE) {
      }
      e.SetCurrentVolumeDir(i, u"\\");
    }
    TVolumeCheckResult cr;
    v->Check(&cr);
  }
}

// Changes every volume as a copy onto it would: the first file overwritten with a few clusters'
// bytes, then deleted, the first folder deleted, a new file written, the volume checked and
// flushed (on a damaged volume each change is done or refused whole).
inline void ChangeDisk(CDiskFunc& e) {
  auto bytes = [](BYTE* buf, DWORD n, ULONGLONG offset) -> DWORD {
    for (DWORD k = 0; k < n; ++k) buf[k] = static_cast<BYTE>(offset + k);
    return 0;
  };
  for (int i = 0; i < e.PartitionCount(); ++i) {
    auto* v = dynamic_cast<CFatVolume*>(e.GetVolume(i));
    if (!v) continue;
    TDirEntryInfo d;
    std::u16string file, folder;
    for (BOOL r = TRUE; e.FindNextVolumeDirEntry(i, r, 0, &d) && (file.empty() || folder.empty()); r = FALSE) {
      std::u16string& slot = d.attributes & 0x10 ? folder : file;
      if (slot.empty()) slot = d.name;
    }
    if (!file.empty()) {
      TDirEntryInfo info;
      info.size = 3000;
      if (v->OpenDirectory(u"\\", FALSE)) v->WriteFileBytes(bytes, &info, file, TRUE);
      e.DeleteVolumeFile(i, u"\\" + file);
    }
    if (!folder.empty()) e.DeleteVolumeDir(i, u"\\" + folder);
    TDirEntryInfo fresh;
    fresh.size = 5000;
    if (v->OpenDirectory(u"\\", FALSE)) v->WriteFileBytes(bytes, &fresh, u"new file.bin", FALSE);
    TVolumeCheckResult cr;
    v->Check(&cr);
    v->Flush();
  }
}
