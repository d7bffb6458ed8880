// The small automation layer: GUID text, variants, and automation classes in the layer's registry.
#include "platform/oleauto.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry.h"


// Converts class identifiers to registry text and back, resets variants, and records automation
// classes in the registry. Registration links the identifier to its library and ProgID, and the
// ProgID back to the identifier. The look-up by ProgID follows that second link and parses the
// text GuidToString wrote.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The text is 38 characters, 32 hex digits with 4 dashes and 2 braces, so 39 leaves room for the
// terminating null.
void GuidToString(const GUID& g, char out[39]) {
  std::snprintf(out, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Parses into locals first, so *g is untouched unless all 11 fields convert.
static bool GuidFromString(const char* s, GUID* g) {
  unsigned d1, d2, d3, b[8];
  if (!s || std::sscanf(s, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
                        &b[5], &b[6], &b[7]) != 11)
    return false;
  g->Data1 = d1;
  g->Data2 = static_cast<WORD>(d2);
  g->Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<BYTE>(b[i]);
  return true;
}

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // Only a by-value text is owned: VT_BSTR with VT_BYREF is 0x4008, not 8, and its text stays with
  // the caller. The reset below makes a second clear harmless.
  if (v->vt == VT_BSTR && v->bstrVal) SysFreeString(v->bstrVal);
  VariantInit(v);
  return S_OK;
}

static HRESULT SetString(HKEY root, const char* path, const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return E_FAIL;
  // The stored size counts the terminating null, so an empty value is 1 byte long.
  LONG r = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT RegisterAutomationClass(const CLSID& clsid, LPCTSTR progId, LPCTSTR description, LPCTSTR libraryPath) {
  char id[39];
  GuidToString(clsid, id);
  std::string base = std::string("CLSID\\") + id;
  // A null name sets the key's default value. The first failure skips the remaining writes and
  // becomes the result.
  HRESULT hr = SetString(HKEY_CLASSES_ROOT, base.c_str(), nullptr, description ? description : "");
  if (SUCCEEDED(hr)) hr = SetString(HKEY_CLASSES_ROOT, (base + "\\InprocServer32").c_str(), nullptr, libraryPath ? libraryPath : "");
  if (SUCCEEDED(hr)) hr = SetString(HKEY_CLASSES_ROOT, (base + "\\ProgID").c_str(), nullptr, progId);
  if (SUCCEEDED(hr)) hr = SetString(HKEY_CLASSES_ROOT, progId, nullptr, description ? description : "");
  if (SUCCEEDED(hr)) hr = SetString(HKEY_CLASSES_ROOT, (std::string(progId) + "\\CLSID").c_str(), nullptr, id);
  return hr;
}

HRESULT CLSIDFromProgID(LPCTSTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, (std::string(progId) + "\\CLSID").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return CLASS_E_CLASSNOTAVAILABLE;
  char text[64] = {};
  // Offers 63 of the 64 zeroed bytes, so the last one still ends the text if the stored value has
  // no null.
  DWORD size = sizeof text - 1, type = 0;
  LONG r = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || !GuidFromString(text, clsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return S_OK;
}
