// Saved images: the used parts of a disk as one stored or compressed stream behind the image
// header (the block map first, then every used run in disk order), and the restore of such a
// stream onto a disk or into a new working image.
#include <cstring>
#include <string>
#include <vector>

#include "diskimage/codec.h"
#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"
#include "diskimage/layouts.h"
#include "platform/pio.h"

namespace {

constexpr DWORD kBufferSize = DI_CHUNK;  // 512 KiB working buffer

// Sequential writer over a file handle with a buffer; the first failure is latched.
class CFileSink {
public:
  CFileSink(HANDLE h, ULONGLONG offset, size_t room) : m_h(h), m_offset(offset) { m_buf.reserve(room); }
  bool Put(const BYTE* p, size_t n) {
    while (n > 0 && m_error == 0) {
      size_t take = std::min(n, m_buf.capacity() - m_buf.size());
      m_buf.insert(m_buf.end(), p, p + take);
      p += take;
      n -= take;
      if (m_buf.size() == m_buf.capacity()) Flush();
    }
    return m_error == 0;
  }
  bool Flush() {
    if (m_error || m_buf.empty()) return m_error == 0;
    DWORD put = 0;
    if (!PioWriteAt(m_h, m_buf.data(), static_cast<DWORD>(m_buf.size()), m_offset, &put))
      m_error = GetLastError() ? GetLastError() : 31;
    else if (put != m_buf.size())
      m_error = ERROR_GEN_FAILURE;
    m_offset += put;
    m_buf.clear();
    return m_error == 0;
  }
  DWORD Error() const { return m_error; }

private:
  HANDLE m_h;
  ULONGLONG m_offset;
  std::vector<BYTE> m_buf;
  DWORD m_error = 0;
};

// Sequential reader over a file handle; running out of data is a failure of the read.
class CFileSource {
public:
  CFileSource(HANDLE h, ULONGLONG offset) : m_h(h), m_offset(offset), m_buf(64 * 1024) {}
  // Copies up to n bytes; returns how many.
  size_t Read(BYTE* p, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (m_pos == m_len && !Fill()) break;
      size_t take = std::min(n - got, m_len - m_pos);
      std::memcpy(p + got, m_buf.data() + m_pos, take);
      m_pos += take;
      got += take;
    }
    return got;
  }
  bool AtEnd() { return m_pos == m_len && !Fill(); }
  DWORD Error() const { return m_error; }

private:
  bool Fill() {
    if (m_eof) return false;
    DWORD got = 0;
    if (!PioReadAt(m_h, m_buf.data(), static_cast<DWORD>(m_buf.size()), m_offset, &got)) {
      m_error = GetLastError();
      m_eof = true;
      return false;
    }
    m_offset += got;
    m_pos = 0;
    m_len = got;
    if (got == 0) m_eof = true;
    return got != 0;
  }
  HANDLE m_h;
  ULONGLONG m_offset;
  std::vector<BYTE> m_buf;
  size_t m_pos = 0, m_len = 0;
  bool m_eof = false;
  DWORD m_error = 0;
};

}  // namespace

// ---- Saving ------------------------------------------------------------------------------------

namespace {

// The content of a saved stream, produced on demand: the map bytes, then the used runs.
struct TSaveSource {
  CDiskFunc* engine;
  const std::vector<BYTE>* map;
  size_t mapPos = 0;
  std::vector<BYTE> buf;
  size_t bufPos = 0, bufLen = 0;
  ULONGLONG runPos = 0, runLen = 0;
  ULONGLONG done = 0, total = 0;
  DWORD error = 0;

  // Next block of data into buf; false at the end or on failure.
  bool NextBlock() {
    if (!engine->BlockMap().NextRun(&runPos, &runLen, buf.size(), FALSE)) return false;
    if (!engine->ReadAt(buf.data(), static_cast<DWORD>(runLen), runPos)) {
      error = engine->GetError() == ERROR_GEN_FAILURE ? ERROR_INVALID_BLOCK_LENGTH : engine->GetError();
      return false;
    }
    bufPos = 0;
    bufLen = static_cast<size_t>(runLen);
    done += runLen;
    if (!engine->ReportProgress(done, total, 0)) {
      error = ERROR_CANCELLED;
      return false;
    }
    return true;
  }
  // Copies up to 'room' bytes of the content; 0 at the end, -1 on failure.
  long Read(BYTE* p, size_t room) {
    if (mapPos < map->size()) {
      const size_t take = std::min(room, map->size() - mapPos);
      std::memcpy(p, map->data() + mapPos, take);
      mapPos += take;
      return static_cast<long>(take);
    }
    if (bufPos == bufLen && !NextBlock()) return error ? -1 : 0;
    const size_t take = std::min(room, bufLen - bufPos);
    std::memcpy(p, buf.data() + bufPos, take);
    bufPos += take;
    return static_cast<long>(take);
  }
};

struct TSavePipe {
  TSaveSource* source;
  CFileSink* sink;
};
long SaveRead(void* u, BYTE* p, size_t room) { return static_cast<TSavePipe*>(u)->source->Read(p, room); }
int SaveWrite(void* u, const BYTE* p, size_t n) { return static_cast<TSavePipe*>(u)->sink->Put(p, n) ? 0 : -1; }

}  // namespace

namespace {
const char kSaveTempPrefix[] = ".QvImage";  // hidden temporary files of a save in its target's folder
}  // namespace

BOOL CDiskFunc::SaveImage(const std::u16string& target, int mode, BOOL overwrite) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  BOOL flushed = TRUE;
  for (auto& v : m_volumes)
    if (v && !v->Flush()) flushed = FALSE;
  if (!flushed || !WriteBackBlockMap()) return FALSE;

  // The image goes to a temporary file in the target's folder and replaces the target only
  // when it is complete: a failed or cancelled save leaves an earlier image whole.
  const std::string targetPath = WideToAnsi(target);
  const std::string host = PioHostPath(targetPath.c_str());
  if (host.empty()) return SetError(ERROR_PATH_NOT_FOUND);
  // The target is a file or a new name: never a device, pipe or folder (nor a link to one).
  if (!PioIsFileOrNew(targetPath.c_str())) return SetError(ERROR_ACCESS_DENIED);
  if (!overwrite) {
    CPioHandle probe(PioOpen(targetPath.c_str(), PIO_READ, PIO_OPEN_EXISTING));
    if (probe) return SetError(ERROR_FILE_EXISTS);
  }
  size_t slash = host.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : host.substr(0, slash));
  PioRemoveStaleTempFiles(folder.c_str(), kSaveTempPrefix);
  CPioTempFile temp(PioCreateTempFile(folder.c_str(), kSaveTempPrefix, FALSE, nullptr));
  if (!temp.IsValid()) return SetSystemError();
  const HANDLE h = temp.Get();
  auto fail = [&](DWORD code) { return SetError(code); };

  const int level = mode & 15;
  const std::vector<BYTE> map = m_map.Bits();
  const DWORD mapLen = static_cast<DWORD>(map.size());
  const int streamFlag = (level != 0 || mapLen != 0) ? 1 : 0;
  if (!WriteImageHeader(h, m_diskLength / m_bytesPerSector, level, streamFlag, mapLen)) return fail(m_lastError);

  TSaveSource src;
  src.engine = this;
  src.map = &map;
  src.buf.resize(kBufferSize / 4 * 3);
  src.total = m_map.UsedBytes();
  if (!ReportProgress(0, src.total, 1)) return fail(ERROR_CANCELLED);
  CFileSink sink(h, kImageHeaderSize, kBufferSize / 4);

  if (level < 2) {
    if (!sink.Put(map.data(), map.size())) return fail(sink.Error());
    while (src.NextBlock())
      if (!sink.Put(src.buf.data(), src.bufLen)) return fail(sink.Error());
    if (src.error) return fail(src.error);
  } else {
    TStreamHeader sh;
    InitStreamHeader(sh, level, static_cast<ULONGLONG>(mapLen) + src.total);
    BYTE raw[STREAM_HEADER_SIZE];
    EncodeStreamHeader(sh, raw);
    if (!sink.Put(raw, sizeof raw)) return fail(sink.Error());
    TSavePipe pipe{&src, &sink};
    if (!CompressBlocks(sh, SaveRead, SaveWrite, &pipe)) {
      if (src.error) return fail(src.error);
      if (sink.Error()) return fail(sink.Error());
      return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (src.error) return fail(src.error);
  }
  if (!sink.Flush()) return fail(sink.Error());
  if (!PioFlush(h)) return fail(GetLastError());
  if (!temp.Commit(targetPath.c_str())) return SetSystemError();
  return TRUE;
}

// ---- Restoring ---------------------------------------------------------------------------------

namespace {

// Receives the content of a saved stream: the first bytes become the block map, the rest
// fills the map's used runs in order. With clean, the unused space before each used run (and
// after the last one) is written with the clean pattern.
class CRestoreSink {
public:
  CRestoreSink(CDiskFunc* engine, DWORD mapLen, bool clean, ULONGLONG total)
      : m_engine(engine), m_mapLen(mapLen), m_clean(clean), m_total(total) {
    m_map.reserve(mapLen);
    m_buf.resize(kBufferSize / 4 * 3);
    if (clean) m_fill.assign(kBufferSize / 4, DI_CLEAN_BYTE);
  }
  bool Put(const BYTE* p, size_t n) {
    while (n > 0) {
      if (m_error) return false;
      if (m_map.size() < m_mapLen) {
        size_t take = std::min<size_t>(n, m_mapLen - m_map.size());
        m_map.insert(m_map.end(), p, p + take);
        p += take;
        n -= take;
        if (m_map.size() == m_mapLen && !TakeMap()) return false;
        continue;
      }
      if (!m_started && !Start()) return false;
      if (m_finished) {  // more data than the map's used runs hold
        m_error = ERROR_INVALID_DATA;
        return false;
      }
      size_t take = std::min<size_t>(n, m_runLen - m_have);
      std::memcpy(m_buf.data() + m_have, p, take);
      m_have += take;
      p += take;
      n -= take;
      if (m_have == m_runLen && !CompleteRun()) return false;
    }
    return true;
  }
  // After the content: every used run must be complete.
  bool Finish() {
    if (m_error) return false;
    if (m_map.size() < m_mapLen) return Fail(ERROR_INVALID_DATA);
    if (!m_started && !Start()) return false;
    if (!m_finished) return Fail(ERROR_INVALID_DATA);
    if (m_clean && !FillUnusedBefore(m_engine->DiskLength())) return false;
    return true;
  }
  DWORD Error() const { return m_error; }

private:
  // A short write is reported as a failed transfer; system errors pass through.
  DWORD WriteError() const {
    DWORD e = m_engine->GetError();
    return (e == 0 || e == ERROR_GEN_FAILURE) ? ERROR_INVALID_BLOCK_LENGTH : e;
  }
  bool Fail(DWORD e) {
    if (!m_error) m_error = e;
    return false;
  }
  bool TakeMap() {
    CBlockMap& map = m_engine->BlockMap();
    if (m_mapLen < map.DiskLength() / 4096 + 1) return Fail(ERROR_INVALID_DATA);
    // The map keeps the length it was allocated with (the working image's layout depends on
    // it); units past the disk's end carry no meaning.
    const size_t length = map.Bits().size();
    map.Bits().assign(m_map.begin(), m_map.end());
    map.Bits().resize(length, 0);
    map.m_dirty = true;
    return true;
  }
  bool Start() {
    m_started = true;
    CBlockMap& map = m_engine->BlockMap();
    if (m_mapLen == 0) {
      // A stream without a map holds the whole disk: every unit counts as used.
      std::fill(map.Bits().begin(), map.Bits().end(), 0xFF);
      map.m_dirty = true;
    }
    if (!(m_clean && m_mapLen != 0)) m_total = map.UsedBytes();
    return NextRun();
  }
  bool NextRun() {
    m_have = 0;
    if (!m_engine->BlockMap().NextRun(&m_runPos, &m_runLen, m_buf.size(), FALSE)) {
      m_finished = true;
      return true;
    }
    if (m_clean && !FillUnusedBefore(m_runPos)) return false;
    return true;
  }
  bool FillUnusedBefore(ULONGLONG end) {
    while (m_filledTo < end) {
      ULONGLONG n = std::min<ULONGLONG>(m_fill.size(), end - m_filledTo);
      if (!m_engine->FillAt(DI_CLEAN_BYTE, n, m_filledTo)) return Fail(WriteError());
      m_filledTo += n;
      m_done += n;
      if (!Progress()) return false;
    }
    return true;
  }
  bool CompleteRun() {
    if (!m_engine->WriteAt(m_buf.data(), static_cast<DWORD>(m_runLen), m_runPos)) return Fail(WriteError());
    m_filledTo = m_runPos + m_runLen;
    m_done += m_runLen;
    if (!Progress()) return false;
    return NextRun();
  }
  bool Progress() {
    if (!m_engine->ReportProgress(m_done, m_total, 0)) return Fail(ERROR_CANCELLED);
    return true;
  }

  CDiskFunc* m_engine;
  DWORD m_mapLen;
  bool m_clean;
  ULONGLONG m_total;
  std::vector<BYTE> m_map, m_buf, m_fill;
  ULONGLONG m_runPos = 0, m_runLen = 0, m_filledTo = 0, m_done = 0;
  size_t m_have = 0;
  bool m_started = false, m_finished = false;
  DWORD m_error = 0;
};

struct TRestorePipe {
  CFileSource* source;
  CRestoreSink* sink;
};
long PipeRead(void* u, BYTE* p, size_t room) {
  CFileSource* in = static_cast<TRestorePipe*>(u)->source;
  const size_t got = in->Read(p, room);
  return got == 0 && in->Error() ? -1 : static_cast<long>(got);
}
int PipeWrite(void* u, const BYTE* p, size_t n) { return static_cast<TRestorePipe*>(u)->sink->Put(p, n) ? 0 : -1; }

}  // namespace

BOOL CDiskFunc::Restore(int disk, const std::u16string& image, BOOL useService, BOOL clean, BOOL overwrite,
                        const std::u16string& source) {
  Close();
  if (disk < 0) {
    if (!CreateImageFile(image, overwrite, 0)) return FALSE;
  } else if (!OpenDisk(true, disk, useService, 0, TRUE, FALSE)) {
    return FALSE;
  }
  CPioHandle srcFile(PioOpen(WideToAnsi(source).c_str(), PIO_READ, PIO_OPEN_EXISTING));
  if (!srcFile) return SetSystemError();
  const HANDLE src = srcFile.Get();

  TImageHeaderData hd;
  if (!ReadImageHeader(src, &hd)) return FALSE;
  const ULONGLONG imageLength = static_cast<ULONGLONG>(hd.sectors) * hd.bytesPerSector;
  // The image may end past the card's last whole cylinder (it kept a partition of another
  // tool's layout): it needs the device's room, not the cylinders'.
  if (disk >= 0 && imageLength > IoLimit()) return SetError(ERROR_DISK_FULL);
  if (hd.heads == 0 || hd.sectorsPerTrack == 0 || !SetGeometry(hd.heads, hd.sectorsPerTrack, hd.bytesPerSector))
    return SetError(ERROR_INVALID_PARAMETER);
  if (!SetSizeKeepingSectors(imageLength)) return FALSE;
  if (!m_map.Allocate(m_diskLength)) return SetError(ERROR_NOT_ENOUGH_MEMORY);
  if (disk < 0) {
    m_mapOffset = kImageHeaderSize;
    m_dataOffset = kImageHeaderSize + m_map.Bits().size();
    // The working image's room is taken before the first byte is unpacked: a file system too
    // full for it is found here, not in the middle of the image.
    if (!PioReserve(m_backend->GetHandle(), m_dataOffset + m_diskLength)) return SetWriteError();
  }
  if (hd.level >= 16) return SetError(ERROR_OUT_OF_PAPER);
  // A stream map longer than any disk of this length needs is no map of this image.
  if (hd.mapLength > m_diskLength / 4096 + 64) return SetError(ERROR_INVALID_DATA);

  // The progress total: the whole disk when clean fills the unused space, else the used part
  // (known once the map is read; the stream header's length tells it beforehand).
  const bool fill = clean && hd.mapLength != 0;
  CFileSource in(src, kImageHeaderSize);
  ULONGLONG total = m_diskLength;
  TStreamHeader sh{};
  if (hd.level >= 2) {
    BYTE raw[STREAM_HEADER_SIZE];
    const size_t want = (hd.version & 0xFF00) == 0x0200 ? STREAM_HEADER_OLD_SIZE : STREAM_HEADER_SIZE;
    size_t used = 0;
    if (in.Read(raw, want) != want || !DecodeStreamHeader(raw, want, sh, used)) return SetError(ERROR_INVALID_DATA);
    if (!fill && sh.qwLength >= hd.mapLength) total = sh.qwLength - hd.mapLength;
  }
  CRestoreSink sink(this, hd.mapLength, clean != 0, total);
  if (!ReportProgress(0, total, 1)) return SetError(ERROR_CANCELLED);

  bool ok;
  if (hd.level < 2) {
    std::vector<BYTE> chunk(64 * 1024);
    ok = true;
    for (;;) {
      size_t got = in.Read(chunk.data(), chunk.size());
      if (got == 0) break;
      if (!sink.Put(chunk.data(), got)) {
        ok = false;
        break;
      }
    }
    if (in.Error()) return SetError(in.Error());
  } else {
    TRestorePipe pipe{&in, &sink};
    size_t unused = 0;
    ok = DecompressBlocks(sh, PipeRead, PipeWrite, &pipe, &unused) != FALSE;
    // The decoder stops at the stream's stated length; data behind it is extra.
    if (ok && (unused != 0 || !in.AtEnd())) ok = false, SetError(ERROR_INVALID_DATA);
  }
  if (!ok) return SetError(sink.Error() ? sink.Error() : ERROR_INVALID_DATA);
  if (!sink.Finish()) return SetError(sink.Error());

  if (disk < 0) {
    // The result is a working image: direct-access header, the new map, the whole length.
    HANDLE h = m_backend->GetHandle();
    const DWORD l = static_cast<DWORD>(m_map.Bits().size());
    if (!WriteImageHeader(h, m_diskLength / m_bytesPerSector, 0, 0, l)) return FALSE;
    DWORD put = 0;
    if (!PioWriteAt(h, m_map.Bits().data(), l, kImageHeaderSize, &put) || put != l) return SetError(ERROR_GEN_FAILURE);
    m_map.m_dirty = false;
    if (!PioSetSize(h, m_dataOffset + m_diskLength)) return SetSystemError();
  }
  ReadPartitionTables();
  if (!MountVolumes()) {
    UnmountVolumes(FALSE);
    return FALSE;
  }
  return TRUE;
}
