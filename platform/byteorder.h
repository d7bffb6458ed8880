// Byte order of stored and transmitted values: little- and big-endian reads and writes of 16 and
// 32 bits at any address (no alignment needed), and little-endian fields for byte layouts of
// records. The one copy of these helpers in the program.
#pragma once
#include <cstdint>

inline uint16_t GetLE16(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t GetBE16(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetBE32(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutLE16(void* at, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(void* at, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutBE16(void* at, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(void* at, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Little-endian fields of a record layout: a struct of these and of bytes has no padding and
// lies over a buffer at any address (LayoutAt).
struct TLe16 {
  uint8_t bytes[2];
  uint32_t Get() const { return GetLE16(bytes); }
  void Set(uint32_t v) { PutLE16(bytes, v); }
};
struct TLe32 {
  uint8_t bytes[4];
  uint32_t Get() const { return GetLE32(bytes); }
  void Set(uint32_t v) { PutLE32(bytes, v); }
};

// A layout laid over a buffer that holds at least sizeof(T) bytes.
template <class T>
T& LayoutAt(uint8_t* p) {
  static_assert(alignof(T) == 1, "a layout consists of bytes only");
  return *reinterpret_cast<T*>(p);
}
template <class T>
const T& LayoutAt(const uint8_t* p) {
  static_assert(alignof(T) == 1, "a layout consists of bytes only");
  return *reinterpret_cast<const T*>(p);
}
