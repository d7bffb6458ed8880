// The automation class: every member driven through Invoke gives the result and the effect of
// the plain function of the same name, 64-bit values survive as currency values, the library
// stays loaded while objects live, and registration writes the class to the layer's registry.
#include <functional>

#include "platform/oleauto.h"
#include "platform/registry.h"
#include "tests/diskimage/di_harness.h"

namespace test_di_automation {

namespace {
using namespace ditest;

// Matches DllGetClassObject, which SetUp looks up by name; the CLSID and IID go in by reference
// and the interface pointer comes back through the last parameter.
typedef HRESULT (*PFN_GetClassObject)(const CLSID&, const IID&, void**);
// Fits the exports that take no arguments and return only an HRESULT, here DllCanUnloadNow and
// DllRegisterServer.
typedef HRESULT (*PFN_Plain)();

// The automation layer's data and calls are taken from the library itself (the library brings
// its own copy of the layer), so the test works against the same registry code as the server.
void VInit(VARIANT* v) { std::memset(v, 0, sizeof *v); }
// Frees only a string the variant owns. An output argument has vt equal to VT_BYREF | VT_BSTR,
// which is not VT_BSTR, so the string it points to survives and can still be read. The variant is
// empty afterwards, so a second clear does nothing.
void VClear(VARIANT* v) {
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  VInit(v);
}
// These must come after the include of oleauto.h, so that the header's own declarations are read
// under their real names. From here on, each use of the two names below means the local helpers.
#define VariantInit VInit
#define VariantClear VClear

// One argument of a step. Inputs: i (I4), b (BOOL), c (64-bit), s (text; "@" is replaced by the
// side's folder). Outputs by reference: I, C, S; T is a 64-bit output compared as zero/non-zero
// (file times, taken at different moments on the two sides).
struct TArg {
  // The letter decides which of the other two fields counts: n for i, b and c, s for text. For
  // outputs neither is used, and the letter only selects the buffer and how it is rendered.
  char kind;
  LONGLONG n = 0;
  std::string s;
};
TArg I4(LONGLONG n) { return {'i', n, {}}; }
TArg B(bool v) { return {'b', v ? 1 : 0, {}}; }
TArg C64(LONGLONG n) { return {'c', n, {}}; }
TArg S(std::string s) { return {'s', 0, std::move(s)}; }
TArg Out(char kind) { return {kind, 0, {}}; }

// Decides the Invoke flags, and for members 1 to 3 whether Plain calls the setter or the getter.
enum TMode { kCall, kGet, kPut };
struct TStep {
  DISPID id;
  TMode mode;
  std::vector<TArg> args;
};

// Holds two runners for the same TStep: Plain calls the global functions through f, Invoked goes
// through IDispatch. Both render result, text and outputs into one string of the same shape, so a
// test can compare the two sides with a single string comparison.
class AutomationTest : public DiskTest {
public:
  void SetUp() override {
    DiskTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    const std::string path = std::string(PROJECT_BINARY_DIR) + "/bin/libQvDiskImage.so";
    // RTLD_NOW resolves all function symbols at load time, so an unresolved one fails here and not
    // in the middle of a test.
    m_handle = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(m_handle, nullptr);
    void* p = dlsym(m_handle, "DllGetClassObject");
    // dlsym returns an object pointer; copying its bytes avoids a direct cast to a function
    // pointer, which C++ supports only conditionally.
    std::memcpy(&m_getClass, &p, sizeof p);
    p = dlsym(m_handle, "DllCanUnloadNow");
    std::memcpy(&m_canUnload, &p, sizeof p);
    p = dlsym(m_handle, "DllRegisterServer");
    std::memcpy(&m_register, &p, sizeof p);
    // DllUnregisterServer is only checked to be exported; no test calls it.
    ASSERT_TRUE(m_getClass && m_canUnload && m_register && dlsym(m_handle, "DllUnregisterServer"));
    // This export is data, so dlsym gives the address of the CLSID itself and the bytes are copied
    // from there.
    const void* clsid = dlsym(m_handle, "CLSID_QvDiskImage");
    ASSERT_TRUE(clsid);
    std::memcpy(&m_clsid, clsid, sizeof m_clsid);
    m_iidFactory = IID_IClassFactory;
    m_iidDispatch = IID_IDispatch;
  }
  void TearDown() override {
    // The handle is null if SetUp stopped early. Objects from NewObject must be released before
    // this point, because their code lives in the library.
    if (m_handle) dlclose(m_handle);
    DiskTest::TearDown();
  }
  // Goes the COM way: class object, then CreateInstance, then the factory is released at once. The
  // caller owns the one reference returned and must release it; null means that either step
  // failed.
  IDispatch* NewObject() {
    IClassFactory* cf = nullptr;
    if (m_getClass(m_clsid, m_iidFactory, reinterpret_cast<void**>(&cf)) != S_OK) return nullptr;
    IDispatch* d = nullptr;
    const HRESULT hr = cf->CreateInstance(nullptr, m_iidDispatch, reinterpret_cast<void**>(&d));
    cf->Release();
    return hr == S_OK ? d : nullptr;
  }
  // Each '@' is replaced, wherever it stands, so a step's text cannot contain a literal one.
  std::string Subst(const std::string& s, const fs::path& side) const {
    std::string r;
    for (char ch : s) r += ch == '@' ? Win(side) : std::string(1, ch);
    return r;
  }
  // The reverse of Subst, applied to rendered output: a path below folder a and the same path
  // below folder b both become "@\\...", so the two sides can compare equal.
  std::string Norm(std::string s, const fs::path& side) const {
    const std::string w = Win(side);
    for (size_t p; (p = s.find(w)) != std::string::npos;) s.replace(p, w.size(), "@");
    return s;
  }

  // Runs a step through the plain functions; renders the result and the outputs.
  std::string Plain(const TStep& st, const fs::path& side) {
    // Gets one entry per argument, empty for those that are not text, so ws[k] belongs to argument
    // k. It is complete before the call, so the pointers that s(k) hands out stay valid.
    std::vector<std::u16string> ws;
    // The output buffers are indexed by argument position, not by order of output. Eight slots
    // suffice because the longest list, that of member 8, has eight arguments; its 64-bit output
    // is the fourth and therefore uses cv[3].
    std::vector<int> iv(8);
    std::vector<LONGLONG> cv(8);
    std::vector<BSTR> bv(8, nullptr);
    std::vector<FILETIME> tv(8);
    const auto& a = st.args;
    for (const TArg& x : a) ws.push_back(W(Subst(x.s, side)));
    auto i = [&](size_t k) { return static_cast<int>(a[k].n); };
    auto s = [&](size_t k) { return ws[k].c_str(); };
    auto lo = [&](size_t k) { return static_cast<DWORD>(a[k].n); };
    // Shifting as unsigned keeps the sign out of the high half. A value of 6 GiB would give hi 1
    // and lo 0x80000000; the 12 MiB used in the steps gives hi 0.
    auto hi = [&](size_t k) { return static_cast<DWORD>(static_cast<ULONGLONG>(a[k].n) >> 32); };
    int r = 0;
    std::string text;
    // The case numbers are the dispatch ids, so each case pairs a plain function with the member
    // Invoke reaches under that number. Void functions leave r at 0, which is what Invoked renders
    // for an empty result.
    switch (st.id) {
      case 1:
        if (st.mode == kPut) f.DI_SetImageFilename(s(0));
        else text = Take(f.DI_GetImageFilename());
        break;
      case 2:
        // The getter's result is reduced to 1 or 0, because Invoked does the same with a VT_BOOL;
        // otherwise -1 and 1 would count as a difference.
        if (st.mode == kPut) f.DI_SetImageService(i(0));
        else r = f.DI_GetImageService() ? 1 : 0;
        break;
      case 3:
        if (st.mode == kPut) f.DI_SetImageClean(i(0));
        else r = f.DI_GetImageClean() ? 1 : 0;
        break;
      case 4: f.DI_ProgressFuncReset(); break;
      case 5: r = f.DI_ProgressFunc(i(0)); break;
      case 6: r = f.DI_SetDiskGeometry(i(0), i(1), i(2)); break;
      case 7: r = f.DI_GetDiskNumList(&iv[0], i(1)); break;
      case 8: r = f.DI_GetDiskInfo(&iv[0], &iv[1], &iv[2], &cv[3], &iv[4], &iv[5], &iv[6], &iv[7]); break;
      case 9: r = f.DI_OpenDiskImage(i(0), i(1), i(2)); break;
      // The plain function takes the size as two DWORDs where the automation member takes one
      // currency value. Argument 2 therefore feeds two parameters, and i(3) is the plain
      // function's fifth.
      case 10: r = f.DI_CreateDiskImage(i(0), i(1), lo(2), hi(2), i(3)); break;
      case 11: r = f.DI_RestoreDiskImage(i(0), i(1), s(2)); break;
      case 12: r = f.DI_SaveDiskImage(s(0), i(1), i(2)); break;
      case 13: r = f.DI_CopyDiskImage(i(0)); break;
      case 14: r = f.DI_FlushDiskImage(); break;
      case 15: r = f.DI_CloseDiskImage(); break;
      case 16: r = f.DI_CopyFilesToDiskImage(s(0), i(1), i(2)); break;
      case 17: r = f.DI_GetPartitionInfo(i(0), &iv[1], &cv[2], &cv[3]); break;
      case 18: r = f.DI_GetVolumeInfo(i(0), &iv[1], &bv[2], &cv[3], &cv[4]); break;
      case 19: r = f.DI_GetVolumeFormatInfo(i(0), &bv[1]); break;
      case 20: r = f.DI_CheckVolume(i(0), &iv[1], &bv[2]); break;
      case 21: r = f.DI_SetCurrentVolumeDir(i(0), s(1)); break;
      case 22: r = f.DI_GetCurrentVolumeDir(i(0), &bv[1]); break;
      case 23: r = f.DI_FindNextVolumeDirEntry(i(0), i(1), i(2), &bv[3], &iv[4]); break;
      case 24:
        r = f.DI_GetVolumeDirEntryInfo(i(0), s(1), &iv[2], &cv[3], &tv[4], &tv[5], &tv[6]);
        // Joins the two halves of each FILETIME into cv, so the 'T' case below can test it for
        // zero just as Invoked tests its currency value.
        for (int k = 4; k < 7; ++k)
          cv[static_cast<size_t>(k)] = static_cast<LONGLONG>(
              (static_cast<ULONGLONG>(tv[static_cast<size_t>(k)].dwHighDateTime) << 32) |
              tv[static_cast<size_t>(k)].dwLowDateTime);
        break;
      case 25: r = f.DI_CreateVolumeDir(i(0), s(1)); break;
      case 26: r = f.DI_DeleteVolumeDir(i(0), s(1)); break;
      case 27: r = f.DI_CopyFileToVolume(i(0), s(1), s(2), i(3)); break;
      case 28: r = f.DI_CopyFileFromVolume(i(0), s(1), s(2), i(3)); break;
      case 29: r = f.DI_DeleteVolumeFile(i(0), s(1)); break;
      case 30: f.DI_PresetPartitionSize(i(0), lo(1), hi(1)); break;
      case 31: f.DI_PresetVolumeName(i(0), s(1)); break;
      case 32: f.DI_PresetVolumeUndefinedConf(i(0)); break;
      case 33: f.DI_PresetVolumeFatConf(i(0), i(1), i(2), i(3), i(4), i(5), i(6)); break;
      case 34: f.DI_PresetVolumePartition(i(0), i(1)); break;
      case 35: r = f.DI_AdjustLoaderCode(i(0), s(1), s(2), s(3)); break;
      case 36: r = f.DI_GetDiskDeviceInfo(&iv[0], &iv[1], &bv[2]); break;
    }
    // The shape is result, text, then the outputs in argument order. Member 17 returning 0 starts
    // with "0||", since its text is empty, followed by its three numbers separated by bars.
    // Invoked must build exactly the same shape.
    std::string out = std::to_string(r) + "|" + text;
    for (size_t k = 0; k < a.size(); ++k) {
      switch (a[k].kind) {
        case 'I': out += "|" + std::to_string(iv[k]); break;
        case 'C': out += "|" + std::to_string(cv[k]); break;
        case 'T': out += cv[k] ? "|t" : "|0"; break;
        case 'S': out += "|" + Take(bv[k]); break;
      }
    }
    return Norm(out, side);
  }

  // Runs the same step through Invoke on the object.
  std::string Invoked(IDispatch* d, const TStep& st, const fs::path& side) {
    const auto& a = st.args;
    const size_t n = a.size();
    std::vector<VARIANT> v(n);
    // The variants below keep pointers into these vectors, so they get their full size here and
    // must not grow before the outputs are rendered.
    std::vector<LONG> iv(n, 0);
    std::vector<CY> cv(n, CY{0});
    std::vector<BSTR> bv(n, nullptr);
    for (size_t k = 0; k < n; ++k) {
      // With four arguments, argument 0 lands in v[3] and argument 3 in v[0]. The output buffers
      // keep the forward index k, so rendering needs no reversal.
      VARIANT& x = v[n - 1 - k];  // reversed, as an automation client passes them
      VariantInit(&x);
      switch (a[k].kind) {
        case 'i': x.vt = VT_I4; x.lVal = static_cast<LONG>(a[k].n); break;
        case 'b': x.vt = VT_BOOL; x.boolVal = a[k].n ? VARIANT_TRUE : VARIANT_FALSE; break;
        case 'c': x.vt = VT_CY; x.cyVal.int64 = a[k].n; break;
        case 's': {
          const std::u16string w = W(Subst(a[k].s, side));
          x.vt = VT_BSTR;
          // The variant owns this copy, and the clearing loop after Invoke frees it.
          x.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
          break;
        }
        case 'I': x.vt = VT_BYREF | VT_I4; x.plVal = &iv[k]; break;
        case 'C':
        case 'T': x.vt = VT_BYREF | VT_CY; x.pcyVal = &cv[k]; break;
        case 'S': x.vt = VT_BYREF | VT_BSTR; x.pbstrVal = &bv[k]; break;
      }
    }
    // By automation convention the new value of a property put is passed as a named argument with
    // this id; gets and method calls have none.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{v.data(), st.mode == kPut ? &named : nullptr, static_cast<UINT>(n), st.mode == kPut ? 1u : 0u};
    VARIANT res;
    VariantInit(&res);
    UINT argErr = 0;
    const WORD flags = st.mode == kCall ? DISPATCH_METHOD : st.mode == kGet ? DISPATCH_PROPERTYGET
                                                                             : DISPATCH_PROPERTYPUT;
    const HRESULT hr = d->Invoke(st.id, flags, &p, &res, &argErr);
    // A non-fatal check, because a fatal one is not allowed in a function that returns a value.
    // The step still yields a string, so the caller's comparison runs as well.
    EXPECT_EQ(hr, S_OK) << "member " << st.id;
    std::string text;
    int r = 0;
    // At most one of these applies. A member without a result leaves r at 0 and the text empty, as
    // Plain does.
    if (res.vt == VT_I4) r = res.lVal;
    if (res.vt == VT_BOOL) r = res.boolVal ? 1 : 0;
    if (res.vt == VT_BSTR) text = U8(res.bstrVal);
    VariantClear(&res);
    // Frees the input strings only; the by-reference outputs are still needed for the rendering
    // below.
    for (VARIANT& x : v) VariantClear(&x);
    std::string out = std::to_string(r) + "|" + text;
    for (size_t k = 0; k < n; ++k) {
      switch (a[k].kind) {
        case 'I': out += "|" + std::to_string(iv[k]); break;
        case 'C': out += "|" + std::to_string(cv[k].int64); break;
        case 'T': out += cv[k].int64 ? "|t" : "|0"; break;
        case 'S': out += "|" + Take(bv[k]); break;
      }
    }
    return Norm(out, side);
  }

  // The function pointers below point into this library and are valid only until TearDown closes
  // it.
  void* m_handle = nullptr;
  PFN_GetClassObject m_getClass = nullptr;
  PFN_Plain m_canUnload = nullptr;
  PFN_Plain m_register = nullptr;
  CLSID m_clsid{};
  IID m_iidFactory{};
  IID m_iidDispatch{};
};

// Expected values are not written down for the steps; the test demands only that both sides agree,
// on failures as well as successes. The file checks at the end add a result that does not depend
// on that agreement.
TEST_F(AutomationTest, EveryMemberMatchesItsPlainFunction) {
  const fs::path stage = dir / "stage";
  WriteBytes(stage / "ONE.TXT", "first file\r\n");
  WriteBytes(stage / "SUB" / "TWO.BIN", RandomBytes(70000, 7));
  // 510 filler bytes plus the two signature bytes 55 AA make exactly 512, the size of one boot
  // sector.
  WriteBytes(dir / "code.bin", std::string(510, '\x90') + "\x55\xAA");
  // The stage folder lies outside both side folders, so this path is the same for both and needs
  // no '@'.
  const std::string pc = Win(stage / "ONE.TXT");
  const std::string spec = "0:\\copied\\*/" + Win(stage) + "\\*";
  constexpr LONGLONG kMiB = 1 << 20;
  // The order matters, as each step works on the state left by the earlier ones. Name, geometry
  // and presets come before the create (10), files are copied in before they are looked up under
  // \copied, and saved.zp2 must be written (12) before it is restored (11). Repeated calls, such
  // as the second close (15), exercise the case where there is nothing left to do or the target
  // already exists.
  const std::vector<TStep> steps = {
      {2, kGet, {}},
      {2, kPut, {B(false)}},
      {3, kPut, {B(false)}},
      {3, kGet, {}},
      {1, kPut, {S("@\\card.img")}},
      {1, kGet, {}},
      {36, kCall, {Out('I'), Out('I'), Out('S')}},  // no disk open yet
      {7, kCall, {Out('I'), I4(0)}},
      {6, kCall, {I4(300), I4(63), I4(512)}},  // out of range
      {6, kCall, {I4(16), I4(32), I4(512)}},
      {30, kCall, {I4(0), C64(12 * kMiB)}},
      {31, kCall, {I4(0), S("CARD")}},
      {33, kCall, {I4(0), B(false), B(true), B(false), I4(2), I4(8), I4(512)}},
      {34, kCall, {I4(1), I4(1)}},
      {32, kCall, {I4(1)}},
      {35, kCall, {I4(4), S(""), S(""), S("")}},
      {35, kCall, {I4(0), S(Win(dir / "code.bin")), S(""), S("")}},
      {10, kCall, {I4(-1), B(true), C64(24 * kMiB), I4(3)}},
      {8, kCall, {Out('I'), Out('I'), Out('I'), Out('C'), Out('I'), Out('I'), Out('I'), Out('I')}},
      {17, kCall, {I4(0), Out('I'), Out('C'), Out('C')}},
      {17, kCall, {I4(7), Out('I'), Out('C'), Out('C')}},
      {18, kCall, {I4(0), Out('I'), Out('S'), Out('C'), Out('C')}},
      {19, kCall, {I4(0), Out('S')}},
      {16, kCall, {S(spec), B(true), B(false)}},
      {25, kCall, {I4(0), S("\\DIR")}},
      {25, kCall, {I4(0), S("\\DIR")}},  // exists
      {27, kCall, {I4(0), S(pc), S("\\DIR\\Long Name.txt"), B(false)}},
      {27, kCall, {I4(0), S(pc), S("\\DIR\\Long Name.txt"), B(false)}},  // no overwrite
      {21, kCall, {I4(0), S("\\DIR")}},
      {22, kCall, {I4(0), Out('S')}},
      {23, kCall, {I4(0), B(true), I4(0x37), Out('S'), Out('I')}},
      {23, kCall, {I4(0), B(false), I4(0x37), Out('S'), Out('I')}},
      {23, kCall, {I4(0), B(false), I4(0x37), Out('S'), Out('I')}},
      {23, kCall, {I4(0), B(false), I4(0x37), Out('S'), Out('I')}},
      {24, kCall, {I4(0), S("\\copied\\SUB\\TWO.BIN"), Out('I'), Out('C'), Out('T'), Out('T'), Out('T')}},
      {28, kCall, {I4(0), S("@\\back.bin"), S("\\copied\\SUB\\TWO.BIN"), B(false)}},
      {29, kCall, {I4(0), S("\\DIR\\Long Name.txt")}},
      {26, kCall, {I4(0), S("\\DIR")}},
      {26, kCall, {I4(0), S("\\NODIR")}},
      {20, kCall, {I4(0), Out('I'), Out('S')}},
      {14, kCall, {}},
      {5, kCall, {B(false)}},
      {4, kCall, {}},
      {5, kCall, {B(false)}},
      {12, kCall, {S("@\\saved.zp2"), I4(0x12), B(true)}},
      {13, kCall, {I4(-1)}},
      {15, kCall, {}},
      {15, kCall, {}},
      {9, kCall, {I4(-1), B(false), B(true)}},
      {29, kCall, {I4(0), S("\\copied\\ONE.TXT")}},  // write protected
      {15, kCall, {}},
      {1, kPut, {S("@\\restored.img")}},
      {11, kCall, {I4(-1), B(true), S("@\\saved.zp2")}},
      {18, kCall, {I4(0), Out('I'), Out('S'), Out('C'), Out('C')}},
      {15, kCall, {}},
  };
  // Both sides start from the same state: the object is fresh, and so is the global instance.
  IDispatch* d = NewObject();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(f.DI_Initialize(), 0);
  const fs::path a = dir / "a", b = dir / "b";
  // Each side gets its own folder, so that card.img, saved.zp2 and the other results of one side
  // do not overwrite those of the other.
  fs::create_directories(a);
  fs::create_directories(b);
  // Both sides take step k before either takes step k + 1. Since state carries over, the first
  // reported mismatch is the one to look at; later ones may only follow from it.
  for (size_t k = 0; k < steps.size(); ++k) {
    const std::string plain = Plain(steps[k], a);
    const std::string invoked = Invoked(d, steps[k], b);
    EXPECT_EQ(plain, invoked) << "step " << k << " member " << steps[k].id;
  }
  d->Release();
  // The effects match too: the file read back and the restored image.
  EXPECT_EQ(ReadBytes(a / "back.bin"), ReadBytes(stage / "SUB" / "TWO.BIN"));
  // TWO.BIN went into the image with member 16 and came out with member 28, so equality with the
  // staged file proves the whole round trip on this side.
  EXPECT_EQ(ReadBytes(b / "back.bin"), ReadBytes(stage / "SUB" / "TWO.BIN"));
  // Compares the lengths only, not the contents. A missing file makes file_size throw, which also
  // fails the test.
  EXPECT_EQ(fs::file_size(a / "restored.img"), fs::file_size(b / "restored.img"));
}

TEST_F(AutomationTest, SizesAboveFourGigabytesTravelAsCurrency) {
  IDispatch* d = NewObject();
  ASSERT_NE(d, nullptr);
  const fs::path img = dir / "big.img";
  const std::u16string name = W(Win(img));
  // Expects the arguments already reversed, last one first: {i4(0), cy(disk), boolean(true),
  // i4(-1)} means -1, true, disk, 0. It clears none of them, so it is fit only for values that own
  // no string. A result that is not VT_I4 comes back as -1.
  auto call = [&](DISPID id, std::vector<VARIANT> rev) {
    DISPPARAMS p{rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(d->Invoke(id, DISPATCH_METHOD, &p, &r, nullptr), S_OK);
    return r.vt == VT_I4 ? r.lVal : -1;
  };
  auto i4 = [](LONG n) { VARIANT v; VariantInit(&v); v.vt = VT_I4; v.lVal = n; return v; };
  auto cy = [](LONGLONG n) { VARIANT v; VariantInit(&v); v.vt = VT_CY; v.cyVal.int64 = n; return v; };
  auto boolean = [](bool on) { VARIANT v; VariantInit(&v); v.vt = VT_BOOL; v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE; return v; };
  VARIANT fn;
  VariantInit(&fn);
  fn.vt = VT_BSTR;
  fn.bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&fn, &named, 1, 1};
  ASSERT_EQ(d->Invoke(1, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr), S_OK);
  // The string is freed long before the image is created, so the object has to work from its own
  // copy of the name.
  VariantClear(&fn);
  put.rgvarg = &fn;
  fn = boolean(false);
  ASSERT_EQ(d->Invoke(3, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr), S_OK);  // sparse: no clean pass

  // The partition size is 0x110000000, with 1 in the high half. If that half were lost, about 256
  // MiB would come back and the lower bound further down would fail.
  const LONGLONG disk = 6LL << 30, part = (4LL << 30) + (256LL << 20);  // 6 GiB card, first partition 4.25 GiB
  call(30, {cy(part), i4(0)});
  call(33, {i4(0), i4(0), i4(0), boolean(true), boolean(true), boolean(true), i4(0)});
  ASSERT_EQ(call(10, {i4(0), cy(disk), boolean(true), i4(-1)}), 0);
  // file_size reports the logical length, so a sparse file counts in full even if little of it is
  // stored.
  EXPECT_GE(static_cast<LONGLONG>(fs::file_size(img)), disk);

  LONG type = 0;
  CY length{0}, volume{0};
  VARIANT out[4];
  for (VARIANT& v : out) VariantInit(&v);
  // Reversed again: out[3] is the partition index, out[2] the type, out[1] the length and out[0]
  // the last output. Invoke writes through these pointers into the locals above.
  out[0].vt = VT_BYREF | VT_CY, out[0].pcyVal = &volume;
  out[1].vt = VT_BYREF | VT_CY, out[1].pcyVal = &length;
  out[2].vt = VT_BYREF | VT_I4, out[2].plVal = &type;
  out[3] = i4(0);
  DISPPARAMS p{out, nullptr, 4, 0};
  VARIANT r;
  VariantInit(&r);
  ASSERT_EQ(d->Invoke(17, DISPATCH_METHOD, &p, &r, nullptr), S_OK);
  ASSERT_EQ(r.lVal, 0);
  // The size is rounded to whole cylinders; the high half arrives intact.
  EXPECT_GE(length.int64, part - (16LL << 20));
  // The allowed window is 16 MiB either way, 4336 to 4368 MiB around the requested 4352.
  EXPECT_LE(length.int64, part + (16LL << 20));
  EXPECT_GT(volume.int64, 0);
  EXPECT_EQ(call(15, {}), 0);
  d->Release();
}

TEST_F(AutomationTest, LibraryStaysLoadedWhileObjectsLiveAndRegisters) {
  f.DI_Deinitialize();  // the global instance counts as an object too
  // S_OK means that nothing holds the library; S_FALSE means that an object or a lock still does.
  EXPECT_EQ(m_canUnload(), S_OK);
  IDispatch* d = NewObject();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(m_canUnload(), S_FALSE);
  IDispatch* e = NewObject();
  ASSERT_NE(e, nullptr);

  // Instances keep separate state.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_FALSE;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&v, &named, 1, 1};
  ASSERT_EQ(d->Invoke(3, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT r;
  VariantInit(&r);
  ASSERT_EQ(e->Invoke(3, DISPATCH_PROPERTYGET, &none, &r, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  // The put went to d only: e still reads true, its starting value, while d reads back false.
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  ASSERT_EQ(d->Invoke(3, DISPATCH_PROPERTYGET, &none, &r, nullptr), S_OK);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);

  // Wrong calls are refused without effect.
  EXPECT_EQ(d->Invoke(37, DISPATCH_METHOD, &none, &r, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(d->Invoke(0, DISPATCH_METHOD, &none, &r, nullptr), DISP_E_MEMBERNOTFOUND);
  // Member 13 takes one argument and gets none.
  EXPECT_EQ(d->Invoke(13, DISPATCH_METHOD, &none, &r, nullptr), DISP_E_BADPARAMCOUNT);
  // Starts at a value that cannot be right, so the check for 0 proves that Invoke really wrote the
  // index of the offending argument.
  UINT bad = 99;
  DISPPARAMS wrong{&v, nullptr, 1, 0};  // a BOOL where an I4 is due
  EXPECT_EQ(d->Invoke(13, DISPATCH_METHOD, &wrong, &r, &bad), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bad, 0u);
  DISPID id = 0;
  // The name is given in lower case to show that lookup ignores case.
  EXPECT_EQ(d->GetIDsOfNames("getdiskdeviceinfo", &id), S_OK);
  EXPECT_EQ(id, 36);
  EXPECT_EQ(d->GetIDsOfNames("Nothing", &id), DISP_E_UNKNOWNNAME);

  d->Release();
  // One object is gone but e still lives, so the library must stay; only the last release makes it
  // free to unload.
  EXPECT_EQ(m_canUnload(), S_FALSE);
  e->Release();
  EXPECT_EQ(m_canUnload(), S_OK);

  IClassFactory* cf = nullptr;
  ASSERT_EQ(m_getClass(m_clsid, m_iidFactory, reinterpret_cast<void**>(&cf)), S_OK);
  // The lock must outlast the factory that set it: cf is released next, yet the library still has
  // to report S_FALSE.
  EXPECT_EQ(cf->LockServer(TRUE), S_OK);
  cf->Release();
  EXPECT_EQ(m_canUnload(), S_FALSE);
  ASSERT_EQ(m_getClass(m_clsid, m_iidFactory, reinterpret_cast<void**>(&cf)), S_OK);
  // A newly fetched factory undoes the lock, which shows that the count belongs to the library and
  // not to one factory pointer.
  EXPECT_EQ(cf->LockServer(FALSE), S_OK);
  cf->Release();
  EXPECT_EQ(m_canUnload(), S_OK);
  CLSID other = m_clsid;
  // Flipping one bit guarantees a CLSID different from the real one.
  other.Data1 ^= 1;
  EXPECT_EQ(m_getClass(other, m_iidFactory, reinterpret_cast<void**>(&cf)), CLASS_E_CLASSNOTAVAILABLE);

  const fs::path reg = dir / "registry";
  fs::create_directories(reg);
  // Set before registering and kept until the last value has been read, so that the writes and the
  // reads use the same registry folder.
  setenv("QAPT_REGISTRY_DIR", reg.c_str(), 1);
  EXPECT_EQ(m_register(), S_OK);
  // Returns the default value of a key under HKEY_CLASSES_ROOT, or "-" if the key cannot be
  // opened, so a missing key is told apart from an empty value.
  auto value = [](const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string("-");
    char text[512] = {};
    // One byte less than the zeroed buffer, so the text is terminated even if the value fills the
    // given size.
    DWORD size = sizeof text - 1, type = 0;
    RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return std::string(text);
  };
  char text[64];
  const CLSID& c = m_clsid;
  // Builds the usual registry form of a CLSID, upper-case hex in braces: 38 characters, which fit
  // the 64-byte buffer.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", c.Data1, c.Data2, c.Data3,
                c.Data4[0], c.Data4[1], c.Data4[2], c.Data4[3], c.Data4[4], c.Data4[5], c.Data4[6], c.Data4[7]);
  const std::string clsid = text;
  // The mapping is checked both ways, from the program name to the CLSID and from the CLSID back
  // to the name.
  EXPECT_EQ(value("QvDiskImage.DiskImage\\CLSID"), clsid);
  EXPECT_EQ(value("CLSID\\" + clsid + "\\ProgID"), "QvDiskImage.DiskImage");
  const std::string server = value("CLSID\\" + clsid + "\\InprocServer32");
  // Only the file name is looked for, so any folder in front of it is accepted.
  EXPECT_NE(server.find("QvDiskImage.dll"), std::string::npos) << server;
  // The environment belongs to the whole process, so the setting would otherwise carry over to
  // later tests in the same run.
  unsetenv("QAPT_REGISTRY_DIR");
  // Brings back the global instance that was taken down at the start of this test.
  ASSERT_EQ(f.DI_Initialize(), 0);
}

}  // namespace

}  // namespace test_di_automation

// The layer's own VariantInit and VariantClear again for the files compiled after this one.
#undef VariantInit
#undef VariantClear
