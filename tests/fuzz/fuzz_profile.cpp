// fuzz-libs: platform
// INI files and the registry store on arbitrary file content: every read stays inside the
// caller's buffer and a write keeps a file that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace {
std::string Folder() {
  static std::string dir = [] {
    char templ[] = "/tmp/fuzz-profile-XXXXXX";
    return std::string(mkdtemp(templ) ? templ : "/tmp");
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string host = Folder() + "/f.ini";
  FILE* f = fopen(host.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  char names[512];
  DWORD n = GetPrivateProfileSectionNames(names, sizeof names, win.c_str());
  if (n > sizeof names - 1) abort();
  // Query the first section and the first of its keys, with small and large buffers.
  std::string section = n ? std::string(names) : std::string("S");
  char keys[256], value[64], tiny[3];
  DWORD k = GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, win.c_str());
  if (k > sizeof keys - 1) abort();
  std::string key = k ? std::string(keys) : std::string("K");
  if (GetPrivateProfileString(section.c_str(), key.c_str(), "d", value, sizeof value, win.c_str()) >= sizeof value) abort();
  if (GetPrivateProfileString(section.c_str(), key.c_str(), "default", tiny, sizeof tiny, win.c_str()) > 2) abort();
  GetPrivateProfileInt(section.c_str(), key.c_str(), -1, win.c_str());
  GetPrivateProfileSection(section.c_str(), keys, sizeof keys, win.c_str());
  // A write keeps a readable file that holds the new value.
  if (section.find_first_of("[]\r\n") == std::string::npos && key.find_first_of("=\r\n;[") == std::string::npos &&
      !key.empty() && key.find_first_not_of(" \t") != std::string::npos &&
      section.find_first_not_of(" \t") != std::string::npos) {
    if (WritePrivateProfileString(section.c_str(), key.c_str(), "v", win.c_str())) {
      char back[8];
      GetPrivateProfileString(section.c_str(), key.c_str(), "", back, sizeof back, win.c_str());
      if (strcmp(back, "v") != 0) abort();
    }
  }
  // The same bytes as a registry store.
  setenv("QAPT_REGISTRY_DIR", Folder().c_str(), 1);
  std::string reg = Folder() + "/HKEY_CURRENT_USER.reg";
  f = fopen(reg.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  HKEY key1;
  char name[64];
  DWORD nameLen = sizeof name;
  if (RegEnumKeyEx(HKEY_CURRENT_USER, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      RegOpenKeyEx(HKEY_CURRENT_USER, name, 0, KEY_READ, &key1) == ERROR_SUCCESS) {
    BYTE buf[16];
    DWORD type, len = sizeof buf;
    nameLen = sizeof name;
    if (RegEnumValue(key1, 0, name, &nameLen, nullptr, &type, buf, &len) == ERROR_SUCCESS && len > sizeof buf) abort();
    RegCloseKey(key1);
  }
  return 0;
}
