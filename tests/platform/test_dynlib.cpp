#include "platform/dynlib.h"
#include "platform/environ.h"
#include "platform/files.h"
#include "platform/process.h"

#include <gtest/gtest.h>

TEST(Libraries, BuiltInToolHelpAndHostLibraries) {
  char sys[MAX_PATH];
  ASSERT_GT(GetSystemDirectory(sys, MAX_PATH), 0u);
  std::string kernel = std::string(sys) + "\\kernel32.dll";
  EXPECT_NE(GetFileAttributes(kernel.c_str()), INVALID_FILE_ATTRIBUTES);  // the marker exists
  HMODULE k = LoadLibrary(kernel.c_str());
  ASSERT_NE(k, nullptr);
  typedef HANDLE (*SnapFn)(DWORD, DWORD);
  typedef BOOL (*FirstFn)(HANDLE, LPPROCESSENTRY32);
  auto snap = reinterpret_cast<SnapFn>(GetProcAddress(k, "CreateToolhelp32Snapshot"));
  auto first = reinterpret_cast<FirstFn>(GetProcAddress(k, "Process32First"));
  ASSERT_NE(snap, nullptr);
  ASSERT_NE(first, nullptr);
  HANDLE s = snap(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 pe;
  pe.dwSize = 296;
  EXPECT_TRUE(first(s, &pe));
  CloseHandle(s);
  EXPECT_EQ(GetProcAddress(k, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(k));
  HMODULE ps = LoadLibrary("C:\\anywhere\\PSAPI.DLL");
  ASSERT_NE(ps, nullptr);
  EXPECT_NE(GetProcAddress(ps, "GetModuleFileNameExA"), nullptr);
  FreeLibrary(ps);
  // A host library by its host name.
  HMODULE m = LoadLibrary("libm.so.6");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "cos"), nullptr);
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileName(m, path, MAX_PATH), 0u);
  FreeLibrary(m);
  EXPECT_EQ(LoadLibrary("C:\\no\\such\\Library.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}
