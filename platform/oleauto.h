// A small automation layer: interfaces with reference counts, a dispatch interface invoked by
// member number with variant arguments, class factories, and registration of classes in the
// layer's registry. Enough for a library to offer an automation class and for a caller to drive
// it the way an automation client would.
#pragma once
#include <cstdint>

#include "platform/textconv.h"
#include "platform/types.h"

typedef LONG DISPID;
typedef DWORD LCID;
typedef WORD VARTYPE;
typedef SHORT VARIANT_BOOL;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001L))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002L))
#define E_POINTER (static_cast<HRESULT>(0x80004003L))
#define E_FAIL (static_cast<HRESULT>(0x80004005L))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000EL))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057L))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110L))
#define CLASS_E_CLASSNOTAVAILABLE (static_cast<HRESULT>(0x80040111L))
#define DISP_E_MEMBERNOTFOUND (static_cast<HRESULT>(0x80020003L))
#define DISP_E_TYPEMISMATCH (static_cast<HRESULT>(0x80020005L))
#define DISP_E_UNKNOWNNAME (static_cast<HRESULT>(0x80020006L))
#define DISP_E_BADPARAMCOUNT (static_cast<HRESULT>(0x8002000EL))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
static_assert(sizeof(HRESULT) == 4 && FAILED(E_FAIL) && SUCCEEDED(S_FALSE), "failure codes are negative 32-bit values");

#define DISPATCH_METHOD 0x1u
#define DISPATCH_PROPERTYGET 0x2u
#define DISPATCH_PROPERTYPUT 0x4u
#define DISPID_PROPERTYPUT (-3)

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
void GuidToString(const GUID& g, char out[39]);

// Constants with internal linkage: the library and the program each carry the layer, and an
// exported global of both would be one symbol defined twice.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Currency value: here it carries a raw 64-bit integer (sizes above 4 GiB included).
struct CY {
  LONGLONG int64;
};

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_CY = 6,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_BYREF = 0x4000,
};

struct VARIANT {
  VARTYPE vt;
  WORD reserved[3];
  union {
    LONG lVal;
    VARIANT_BOOL boolVal;
    CY cyVal;
    BSTR bstrVal;
    LONG* plVal;
    VARIANT_BOOL* pboolVal;
    CY* pcyVal;
    BSTR* pbstrVal;
  };
};
void VariantInit(VARIANT* v);
// Frees an owned text (a by-value BSTR) and empties the variant.
HRESULT VariantClear(VARIANT* v);

// Arguments in reverse order, as automation passes them: rgvarg[0] is the last argument.
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

class IUnknown {
public:
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

protected:
  virtual ~IUnknown() = default;
};

class IDispatch : public IUnknown {
public:
  virtual HRESULT GetIDsOfNames(const char* name, DISPID* id) = 0;
  virtual HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) = 0;
};

class IClassFactory : public IUnknown {
public:
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// Writes HKEY_CLASSES_ROOT\CLSID\{clsid} (default value: description, InprocServer32: the
// library path, ProgID: progId) and HKEY_CLASSES_ROOT\<progId>\CLSID in the layer's registry.
HRESULT RegisterAutomationClass(const CLSID& clsid, LPCTSTR progId, LPCTSTR description, LPCTSTR libraryPath);
// Looks a class up by its ProgID.
HRESULT CLSIDFromProgID(LPCTSTR progId, CLSID* clsid);
