// Owners that close what they hold: CHandle for a HANDLE of the layer (closed with CloseHandle),
// CFd for a file descriptor inside the layer (closed with close). Each holds at most one, closes
// it when it is destroyed or given another, and can be moved but not copied, so a function that
// opens something writes its clean-up once instead of on every early return.
#pragma once
#include <unistd.h>

#include <utility>

#include "platform/types.h"

BOOL CloseHandle(HANDLE h);

class CHandle {
public:
  CHandle() = default;
  explicit CHandle(HANDLE h) : m_h(h) {}
  ~CHandle() { Reset(); }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;
  CHandle(CHandle&& other) noexcept : m_h(other.Release()) {}
  CHandle& operator=(CHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  HANDLE Get() const { return m_h; }
  // TRUE when a handle is held (neither null nor INVALID_HANDLE_VALUE).
  bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return IsValid(); }
  // Gives the handle up without closing it.
  HANDLE Release() { return std::exchange(m_h, nullptr); }
  // Closes the held handle and takes h.
  void Reset(HANDLE h = nullptr) {
    HANDLE old = std::exchange(m_h, h);
    if (old != nullptr && old != INVALID_HANDLE_VALUE) ::CloseHandle(old);
  }
  // Closes the held handle now; FALSE when the close fails (a file's last write can fail there)
  // or none was held.
  BOOL Close() {
    HANDLE old = Release();
    return old != nullptr && old != INVALID_HANDLE_VALUE ? ::CloseHandle(old) : FALSE;
  }

private:
  HANDLE m_h = nullptr;
};

class CFd {
public:
  CFd() = default;
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() { Reset(); }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  CFd(CFd&& other) noexcept : m_fd(other.Release()) {}
  CFd& operator=(CFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  int Get() const { return m_fd; }
  bool IsValid() const { return m_fd >= 0; }
  explicit operator bool() const { return IsValid(); }
  int Release() { return std::exchange(m_fd, -1); }
  void Reset(int fd = -1) {
    int old = std::exchange(m_fd, fd);
    if (old >= 0) ::close(old);
  }

private:
  int m_fd = -1;
};
