// The library object as an automation class: a dispatch object over its own CDiskImage, its
// class factory and the four exports an automation client uses to find, create and register it.
//
// Members are numbered 1 to 36 in the order below. Arguments arrive in reverse order; 64-bit
// values travel as currency values holding the raw 64-bit integer (file times too), texts as
// system strings, outputs by reference. An output text replaces (and frees) the text the
// reference held before.
#include <cstring>
#include <new>
#include <string>

#include "diskimage/diskimage_api.h"
#include "diskimage/diskimage_obj.h"
#include "platform/files.h"
#include "platform/oleauto.h"

// {5A3C9E71-2B64-4F0D-9C1A-7E2D4B8F6A13}
extern "C" __attribute__((visibility("default")))
const CLSID CLSID_QvDiskImage = {0x5A3C9E71, 0x2B64, 0x4F0D, {0x9C, 0x1A, 0x7E, 0x2D, 0x4B, 0x8F, 0x6A, 0x13}};

namespace {

constexpr const char* kProgId = "QvDiskImage.DiskImage";

// Argument kinds: i I4, b BOOL, c CY, s BSTR; upper case: the same by reference.
// Result: 'i' an I4, 'v' none, 'p' a property.
struct TMember {
  const char* name;
  // One letter per argument in the order the caller writes them; the length is the exact count
  // Invoke accepts, so no argument is optional.
  const char* args;
  char result;
};

// An entry's position fixes its member number: index 0 is member 1, index 8 (OpenDiskImage) is
// member 9. Invoke, Property and CallMethod rely on these numbers, so a moved or inserted row must
// be matched there, and each kind letter must agree with the array CallMethod reads at that
// position.
const TMember kMembers[] = {
    {"ImageFilename", "s", 'p'},
    {"ImageService", "b", 'p'},
    {"ImageClean", "b", 'p'},
    {"ProgressFuncReset", "", 'v'},
    {"ProgressFunc", "b", 'i'},
    {"SetDiskGeometry", "iii", 'i'},
    {"GetDiskNumList", "Ii", 'i'},
    {"GetDiskInfo", "IIICIIII", 'i'},
    {"OpenDiskImage", "ibb", 'i'},
    {"CreateDiskImage", "ibci", 'i'},
    {"RestoreDiskImage", "ibs", 'i'},
    {"SaveDiskImage", "sib", 'i'},
    {"CopyDiskImage", "i", 'i'},
    {"FlushDiskImage", "", 'i'},
    {"CloseDiskImage", "", 'i'},
    {"CopyFilesToDiskImage", "sbb", 'i'},
    {"GetPartitionInfo", "iICC", 'i'},
    {"GetVolumeInfo", "iISCC", 'i'},
    {"GetVolumeFormatInfo", "iS", 'i'},
    {"CheckVolume", "iIS", 'i'},
    {"SetCurrentVolumeDir", "is", 'i'},
    {"GetCurrentVolumeDir", "iS", 'i'},
    {"FindNextVolumeDirEntry", "ibiSI", 'i'},
    {"GetVolumeDirEntryInfo", "isICCCC", 'i'},
    {"CreateVolumeDir", "is", 'i'},
    {"DeleteVolumeDir", "is", 'i'},
    {"CopyFileToVolume", "issb", 'i'},
    {"CopyFileFromVolume", "issb", 'i'},
    {"DeleteVolumeFile", "is", 'i'},
    {"PresetPartitionSize", "ic", 'v'},
    {"PresetVolumeName", "is", 'v'},
    {"PresetVolumeUndefinedConf", "i", 'v'},
    {"PresetVolumeFatConf", "ibbbiii", 'v'},
    {"PresetVolumePartition", "ii", 'v'},
    {"AdjustLoaderCode", "isss", 'i'},
    {"GetDiskDeviceInfo", "IIS", 'i'},
};
constexpr DISPID kMemberCount = static_cast<DISPID>(sizeof kMembers / sizeof kMembers[0]);
// Catches an added or removed row, but not two rows that changed places.
static_assert(kMemberCount == 36);

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Equal only when both texts end together, so "Copy" does not match "CopyDiskImage". Only the
  // letters A to Z are folded.
  return *a == *b;
}

// The converted arguments of one call. Outputs are copied in from the caller's references first,
// so an output the member does not write keeps the caller's value, as with the plain functions.
struct TArgs {
  // GetDiskInfo has the longest argument list, eight. A longer one needs a larger value here,
  // because TakeArg indexes these arrays by argument position.
  static constexpr int kMax = 8;
  int i[kMax] = {};
  LONGLONG c[kMax] = {};
  LPCWSTR s[kMax] = {};
  // Texts the called method produced. This object owns them until GiveBack moves them to the
  // caller.
  BSTR out[kMax] = {};
  // Stays false for by-value arguments and for null references. The accessors below then return
  // null, so the method sees that the output is not wanted, and GiveBack skips the slot.
  bool hasRef[kMax] = {};
  VARIANT* v[kMax] = {};

  // Frees what GiveBack did not hand over; the entries it moved are null, which SysFreeString
  // ignores.
  ~TArgs() {
    for (BSTR b : out) SysFreeString(b);
  }
  int* I(int k) { return hasRef[k] ? &i[k] : nullptr; }
  LONGLONG* C(int k) { return hasRef[k] ? &c[k] : nullptr; }
  BSTR* S(int k) { return hasRef[k] ? &out[k] : nullptr; }
  // The low half of the value is the low date word: 0x0000000200000001 gives low 1 and high 2.
  // FromTime is the exact reverse.
  FILETIME* T(int k, FILETIME* ft) {
    if (!hasRef[k]) return nullptr;
    const auto u = static_cast<ULONGLONG>(c[k]);
    *ft = FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
    return ft;
  }
  static LONGLONG FromTime(const FILETIME& ft) {
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  }
};

// Types must match exactly, with no coercion, except that a BOOL also accepts an I4. Nothing the
// caller owns is changed here, so a mismatch in a later argument leaves the earlier outputs
// untouched.
HRESULT TakeArg(char kind, VARIANT* v, TArgs* a, int k) {
  a->v[k] = v;
  const bool byRef = (v->vt & VT_BYREF) != 0;
  const VARTYPE base = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
  switch (kind) {
    case 'i':
      if (v->vt != VT_I4) return DISP_E_TYPEMISMATCH;
      a->i[k] = v->lVal;
      return S_OK;
    case 'b':
      // VARIANT_TRUE is -1, so the value is reduced to TRUE or FALSE instead of being passed on.
      if (v->vt == VT_BOOL) a->i[k] = v->boolVal ? TRUE : FALSE;
      else if (v->vt == VT_I4) a->i[k] = v->lVal ? TRUE : FALSE;
      else return DISP_E_TYPEMISMATCH;
      return S_OK;
    case 'c':
      if (v->vt != VT_CY) return DISP_E_TYPEMISMATCH;
      a->c[k] = v->cyVal.int64;
      return S_OK;
    case 's':
      if (v->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      a->s[k] = v->bstrVal ? v->bstrVal : u"";
      return S_OK;
    case 'I':
      if (!byRef || base != VT_I4) return DISP_E_TYPEMISMATCH;
      a->hasRef[k] = v->plVal != nullptr;
      if (v->plVal) a->i[k] = *v->plVal;
      return S_OK;
    case 'C':
      if (!byRef || base != VT_CY) return DISP_E_TYPEMISMATCH;
      a->hasRef[k] = v->pcyVal != nullptr;
      if (v->pcyVal) a->c[k] = v->pcyVal->int64;
      return S_OK;
    case 'S':
      if (!byRef || base != VT_BSTR) return DISP_E_TYPEMISMATCH;
      // Unlike the numbers, the caller's old text is not copied in: out stays null unless the
      // method sets it, and GiveBack takes that null as a reason to keep the old text.
      a->hasRef[k] = v->pbstrVal != nullptr;
      return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

void GiveBack(const char* kinds, TArgs* a) {
  for (int k = 0; kinds[k]; ++k) {
    if (!a->hasRef[k]) continue;
    VARIANT* v = a->v[k];
    switch (kinds[k]) {
      case 'I': *v->plVal = a->i[k]; break;
      case 'C': v->pcyVal->int64 = a->c[k]; break;
      case 'S':
        if (a->out[k]) {
          SysFreeString(*v->pbstrVal);
          *v->pbstrVal = a->out[k];
          // Ownership has moved to the caller; without this the TArgs destructor would free the
          // same text again.
          a->out[k] = nullptr;
        }
        break;
    }
  }
}

// Calls member 'id' (4 to 36) with converted arguments.
int CallMethod(CDiskImage& o, DISPID id, TArgs& a) {
  auto& i = a.i;
  auto& c = a.c;
  auto& s = a.s;
  // Numbers 1 to 3 are properties and go through Property instead. Members without a result return
  // 0 here, which Invoke drops because their table entry is 'v'. Outputs use the accessors so that
  // null references stay null.
  switch (id) {
    case 4: o.ProgressFuncReset(); return 0;
    case 5: return o.ProgressFunc(i[0]);
    case 6: return o.SetDiskGeometry(i[0], i[1], i[2]);
    case 7: return o.GetDiskNumList(a.I(0), i[1]);
    case 8: return o.GetDiskInfo(a.I(0), a.I(1), a.I(2), a.C(3), a.I(4), a.I(5), a.I(6), a.I(7));
    case 9: return o.OpenDiskImage(i[0], i[1], i[2]);
    case 10: return o.CreateDiskImage(i[0], i[1], c[2], i[3]);
    case 11: return o.RestoreDiskImage(i[0], i[1], s[2]);
    case 12: return o.SaveDiskImage(s[0], i[1], i[2]);
    case 13: return o.CopyDiskImage(i[0]);
    case 14: return o.FlushDiskImage();
    case 15: return o.CloseDiskImage();
    case 16: return o.CopyFilesToDiskImage(s[0], i[1], i[2]);
    case 17: return o.GetPartitionInfo(i[0], a.I(1), a.C(2), a.C(3));
    case 18: return o.GetVolumeInfo(i[0], a.I(1), a.S(2), a.C(3), a.C(4));
    case 19: return o.GetVolumeFormatInfo(i[0], a.S(1));
    case 20: return o.CheckVolume(i[0], a.I(1), a.S(2));
    case 21: return o.SetCurrentVolumeDir(i[0], s[1]);
    case 22: return o.GetCurrentVolumeDir(i[0], a.S(1));
    case 23: return o.FindNextVolumeDirEntry(i[0], i[1], i[2], a.S(3), a.I(4));
    // Positions 4 to 6 hold file times packed in currency values. They are unpacked into FILETIMEs
    // for the call and repacked afterwards, so GiveBack can treat them like other 64-bit outputs.
    case 24: {
      LONGLONG size = c[3];
      FILETIME t[3];
      const int r = o.GetVolumeDirEntryInfo(i[0], s[1], a.I(2), a.hasRef[3] ? &size : nullptr, a.T(4, &t[0]),
                                            a.T(5, &t[1]), a.T(6, &t[2]));
      c[3] = size;
      for (int k = 0; k < 3; ++k) c[4 + k] = TArgs::FromTime(t[k]);
      return r;
    }
    case 25: return o.CreateVolumeDir(i[0], s[1]);
    case 26: return o.DeleteVolumeDir(i[0], s[1]);
    case 27: return o.CopyFileToVolume(i[0], s[1], s[2], i[3]);
    case 28: return o.CopyFileFromVolume(i[0], s[1], s[2], i[3]);
    case 29: return o.DeleteVolumeFile(i[0], s[1]);
    case 30: o.PresetPartitionSize(i[0], static_cast<ULONGLONG>(c[1])); return 0;
    case 31: o.PresetVolumeName(i[0], s[1]); return 0;
    case 32: o.PresetVolumeUndefinedConf(i[0]); return 0;
    case 33: o.PresetVolumeFatConf(i[0], i[1], i[2], i[3], i[4], i[5], i[6]); return 0;
    case 34: o.PresetVolumePartition(i[0], i[1]); return 0;
    case 35: return o.AdjustLoaderCode(i[0], s[1], s[2], s[3]);
    case 36: return o.GetDiskDeviceInfo(a.I(0), a.I(1), a.S(2));
  }
  return 0;
}

// Each instance carries its own CDiskImage, so clients do not share one. The count starts at one
// for the creator, and the private destructor leaves Release as the one place that destroys the
// object.
class CDiskImageDispatch final : public IDispatch {
public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    // The new count is kept in a local because no member may be touched after delete this. The
    // atomic decrement lets just one caller see zero.
    const LONG n = --m_refs;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT GetIDsOfNames(const char* name, DISPID* id) override {
    if (!name || !id) return E_POINTER;
    for (DISPID k = 0; k < kMemberCount; ++k) {
      if (SameNoCase(name, kMembers[k].name)) {
        *id = k + 1;
        return S_OK;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) override {
    if (id < 1 || id > kMemberCount) return DISP_E_MEMBERNOTFOUND;
    const TMember& m = kMembers[id - 1];
    const UINT count = params ? params->cArgs : 0;
    if (count && !params->rgvarg) return E_INVALIDARG;
    if (m.result == 'p') return Property(id, flags, params, result, argError);
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (count != std::strlen(m.args)) return DISP_E_BADPARAMCOUNT;
    TArgs a;
    for (UINT k = 0; k < count; ++k) {
      // With three arguments, k = 0 reads slot 2 and k = 2 reads slot 0. A mismatch reports the
      // slot, which is the index in the caller's own array.
      const UINT slot = count - 1 - k;  // reversed order
      const HRESULT hr = TakeArg(m.args[k], &params->rgvarg[slot], &a, static_cast<int>(k));
      if (hr != S_OK) {
        if (argError) *argError = slot;
        return hr;
      }
    }
    const int r = CallMethod(m_object, id, a);
    // Outputs go back whatever r is. The method's own return value travels in result, while the
    // HRESULT covers only the dispatch step.
    GiveBack(m.args, &a);
    if (result) {
      // VariantInit sets VT_EMPTY without freeing an old value, so the caller must pass a variant
      // that owns nothing. A 'v' member leaves it empty.
      VariantInit(result);
      if (m.result == 'i') {
        result->vt = VT_I4;
        result->lVal = r;
      }
    }
    return S_OK;
  }

private:
  ~CDiskImageDispatch() override = default;

  HRESULT Property(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) {
    const UINT count = params ? params->cArgs : 0;
    if (flags & DISPATCH_PROPERTYPUT) {
      if (count != 1) return DISP_E_BADPARAMCOUNT;
      TArgs a;
      // Invoke has already rejected a null rgvarg with a nonzero count, so this read is valid
      // after the count test.
      const HRESULT hr = TakeArg(kMembers[id - 1].args[0], &params->rgvarg[0], &a, 0);
      if (hr != S_OK) {
        if (argError) *argError = 0;
        return hr;
      }
      if (id == 1) m_object.SetImageFilename(a.s[0]);
      else if (id == 2) m_object.SetImageService(a.i[0]);
      else m_object.SetImageClean(a.i[0]);
      return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (count != 0) return DISP_E_BADPARAMCOUNT;
    if (!result) return S_OK;
    VariantInit(result);
    if (id == 1) {
      result->vt = VT_BSTR;
      result->bstrVal = m_object.GetImageFilename();
      if (!result->bstrVal) return E_OUTOFMEMORY;
    } else {
      result->vt = VT_BOOL;
      const BOOL on = id == 2 ? m_object.GetImageService() : m_object.GetImageClean();
      result->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
  }

  std::atomic<LONG> m_refs{1};
  CDiskImage m_object;
};

class CDiskImageFactory final : public IClassFactory {
public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object: its references keep the library loaded instead.
  ULONG AddRef() override {
    CDiskImage::LockModule();
    // A fixed value, since no count is kept per factory; COM callers may use it only for
    // diagnostics.
    return 2;
  }
  ULONG Release() override {
    CDiskImage::UnlockModule();
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new (std::nothrow) CDiskImageDispatch;
    if (!obj) return E_OUTOFMEMORY;
    // On success the object now holds two references and Release leaves the client's one. When the
    // interface is not supported, Release drops the only reference and destroys the object.
    const HRESULT hr = obj->QueryInterface(iid, out);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) CDiskImage::LockModule();
    else CDiskImage::UnlockModule();
    return S_OK;
  }
};

CDiskImageFactory g_factory;

}  // namespace

DI_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_QvDiskImage) return CLASS_E_CLASSNOTAVAILABLE;
  // A successful query also takes a module lock through AddRef, so DllCanUnloadNow answers S_FALSE
  // at least until the client releases the factory.
  return g_factory.QueryInterface(iid, out);
}

DI_EXPORT HRESULT DllCanUnloadNow() { return CDiskImage::ModuleLocks() == 0 ? S_OK : S_FALSE; }

// The server is registered as the library in the program's folder, under the name the program
// loads it by.
DI_EXPORT HRESULT DllRegisterServer() {
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileName(nullptr, exe, MAX_PATH);
  // A return equal to the buffer size means the path was cut short, so the folder cannot be
  // derived from it.
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  std::string path(exe, n);
  const size_t slash = path.find_last_of('\\');
  // The null module above means the running executable, so "C:\App\Tool.exe" gives
  // "C:\App\QvDiskImage.dll"; slash + 1 keeps the backslash.
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "QvDiskImage.dll";
  return RegisterAutomationClass(CLSID_QvDiskImage, kProgId, "QvDiskImage.DiskImage", path.c_str());
}

DI_EXPORT HRESULT DllUnregisterServer() { return S_OK; }
