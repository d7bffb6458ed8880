// Base integer, handle and text types of the layer, with the sizes the system's code expects.
#pragma once
#include <cstddef>
#include <cstdint>

// Gives the layer Win32 names for integers, handles, text pointers, word packing and error codes.
// The integer widths come from <cstdint>, so they do not change with the host's own long. TCHAR is
// plain char, which makes LPCTSTR and LPCSTR one type that functions cannot be overloaded on.
// Error codes are unsigned to compare cleanly with the DWORD that GetLastError returns. BOOL is a
// plain int, so a true value need not equal TRUE: test it against FALSE or zero.
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
// 32 bits even where the host's long has 64, so structure layouts and the packing macros keep
// their sizes.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef char TCHAR;
// Two bytes, unlike the four-byte wchar_t of Linux: literals for it are written u"..." and not
// L"...".
typedef char16_t WCHAR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef LONG HRESULT;  // 32-bit, so the failure codes are negative

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;

// Kernel object handle (files, processes, threads, events, mappings, libraries).
typedef void* HANDLE;
// All bits set, not null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
// These three are the same type as HANDLE, so the compiler does not notice when one is passed for
// another.
typedef HANDLE HMODULE;
typedef HANDLE HINSTANCE;
typedef HANDLE HKEY;

// Window handle: a pointer-typed value that holds a 32-bit number from the layer's handle table.
struct HWND__;
// Each of these handles points to its own struct, which is only declared, so mixing an HWND with
// an HMENU fails to compile.
typedef HWND__* HWND;
struct HMENU__;
typedef HMENU__* HMENU;
struct HICON__;
typedef HICON__* HICON;

#define MAX_PATH 260

// The result is unsigned: 0x1234FFFF gives 65535 here, and a signed coordinate needs a cast to
// SHORT to become -1 again.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// Both halves are cut to 16 bits before they are joined, so a negative low half does not spill
// into the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// The step through DWORD keeps the upper 32 bits zero: MAKELPARAM(0, 0x8000) is 0x80000000, where
// widening the negative LONG directly would fill them with ones.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

// Thread-local last error, as the platform keeps it.
DWORD GetLastError();
void SetLastError(DWORD code);

// A few Win32 error codes the layer reports. Further codes are added where they are used.
#define ERROR_SUCCESS 0u
// Same value as ERROR_SUCCESS, so a switch cannot have a case for both.
#define NO_ERROR 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DATA 13u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_INVALID_DRIVE 15u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_NOT_READY 21u
#define ERROR_CRC 23u
#define ERROR_SEEK 25u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_HANDLE_EOF 38u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_CALL_NOT_IMPLEMENTED 120u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_ENVVAR_NOT_FOUND 203u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_MORE_DATA 234u
#define WAIT_TIMEOUT_ERROR 258u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_DIRECTORY 267u
#define ERROR_OPERATION_ABORTED 995u
#define ERROR_IO_DEVICE 1117u
#define ERROR_CANCELLED 1223u
#define ERROR_TIMEOUT 1460u
// Codes the disk-image library reports.
#define ERROR_ARENA_TRASHED 7u
#define ERROR_BAD_LENGTH 24u
#define ERROR_NOT_DOS_DISK 26u
#define ERROR_SECTOR_NOT_FOUND 27u
#define ERROR_OUT_OF_PAPER 28u
#define ERROR_GEN_FAILURE 31u
#define ERROR_OPEN_FAILED 110u
#define ERROR_BAD_PATHNAME 161u
#define ERROR_INVALID_BLOCK_LENGTH 1106u
#define ERROR_INTERNAL_ERROR 1359u
#define ERROR_FILE_CORRUPT 1392u
