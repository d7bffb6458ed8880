// fuzz-libs: core
// Module file parsing, with and without block checksum verification; a parsed file must
// serialise and parse again to the same image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/qvmodule.h"

// Serialises f; the image must parse again. One pass normalises (padding, a cut name, the
// offset section's patch), so the second and the third image must be equal.
static std::vector<BYTE> Image(CQVFile& f, bool mustWork) {
  TByteBuffer* buf = nullptr;
  DWORD len = 0;
  std::vector<BYTE> out;
  WORD rc = f.Serialize(&buf, &len);
  if (rc == QV_OK) out.assign(buf->pData, buf->pData + len);
  else if (mustWork) std::abort();
  if (buf) FreeByteBuffer(buf);
  return out;
}

static void RoundTrip(CQVFile& f) {
  std::vector<BYTE> a = Image(f, false);
  if (a.empty()) return;
  CQVFile g;
  if (g.Parse(a.data(), static_cast<DWORD>(a.size())) != QV_OK) std::abort();
  std::vector<BYTE> b = Image(g, true);
  CQVFile h;
  if (h.Parse(b.data(), static_cast<DWORD>(b.size())) != QV_OK) std::abort();
  if (Image(h, true) != b) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<BYTE> img(data, data + size);
  {
    CQVFile f;
    if (f.Parse(img.data(), static_cast<DWORD>(img.size())) == QV_OK) RoundTrip(f);
  }
  if (img.size() >= 32) {
    // The same bytes with verification on (the header checksum adjusted to match).
    img[3] |= QV_FLAG_VERIFY_BLOCKS;
    WORD sum = CQVFile::HeaderChecksum(img.data());
    img[30] = static_cast<BYTE>(sum >> 8);
    img[31] = static_cast<BYTE>(sum);
    CQVFile f;
    f.Parse(img.data(), static_cast<DWORD>(img.size()));
    CQVModule m;
    if (m.Parse(img.data(), static_cast<DWORD>(img.size())) == QV_OK) {
      m.GetVersionText();
      m.GetDateTime1Text();
      m.GetName1();
      m.GetTimeStamp();
    }
  }
  return 0;
}
