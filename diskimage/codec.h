// The image compression codec: LZSS with a binary-tree match finder; literals and match
// lengths are coded with an adaptive Huffman code, match positions as raw bits.
// Window size N and maximum match length F travel in the stream header, so a decoder
// needs nothing else. Data passes through callbacks, one byte or one block at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

#ifndef DI_INTERNAL
#define DI_INTERNAL __attribute__((visibility("default")))
#endif

#pragma pack(push, 1)
struct TStreamHeader {
  DWORD dwMagic;       // "zip\0" (0x0070697A)
  DWORD dwZero;        // 0
  ULONGLONG qwLength;  // content length in bytes (uncompressed)
  WORD wWindow;        // N, a power of two
  WORD wMaxMatch;      // F
  DWORD dwReserved;    // written as 0, ignored when read
};
#pragma pack(pop)
static_assert(sizeof(TStreamHeader) == 24, "stream header is 24 bytes");

constexpr DWORD STREAM_MAGIC = 0x0070697A;      // "zip"
constexpr DWORD STREAM_MAGIC_OLD = 0x0050697A;  // "ziP", 12-byte header of format 0x02xx
constexpr size_t STREAM_HEADER_SIZE = 24;
constexpr size_t STREAM_HEADER_OLD_SIZE = 12;

// Input: the next byte (0..255), or a negative value on failure.
typedef int (*PFN_CODEC_READ)(void* user);
// Output: takes one byte; a negative result is a failure.
typedef int (*PFN_CODEC_WRITE)(void* user, BYTE b);

// Block input: copies up to 'room' bytes (room > 0) to 'p' and returns how many; 0 means the
// input has ended, a negative value is a failure.
typedef long (*PFN_CODEC_READ_BLOCK)(void* user, BYTE* p, size_t room);
// Block output: takes 'n' bytes; a negative result is a failure.
typedef int (*PFN_CODEC_WRITE_BLOCK)(void* user, const BYTE* p, size_t n);

// Fills a header for a compression level (2: N 1024, F 30; 3..15: N 8192, F 240).
DI_INTERNAL void InitStreamHeader(TStreamHeader& h, int level, ULONGLONG length);
// Serialises the 24-byte form (little-endian).
DI_INTERNAL void EncodeStreamHeader(const TStreamHeader& h, BYTE out[STREAM_HEADER_SIZE]);
// Reads either form: the 24-byte "zip" form or the old 12-byte "ziP" form (taken as "zip" with
// a 32-bit length). 'avail' is how many bytes 'in' holds; 'used' receives the header size.
// Returns FALSE for a wrong magic, a short buffer or parameters the codec cannot work with.
DI_INTERNAL BOOL DecodeStreamHeader(const BYTE* in, size_t avail, TStreamHeader& h, size_t& used);
// Whether N and F are usable: N a power of two from 4 to 32768, 3 <= F < N, F <= 4096.
DI_INTERNAL BOOL IsValidStreamHeader(const TStreamHeader& h);

DI_INTERNAL size_t GetCompressWorkSize(const TStreamHeader& h);
DI_INTERNAL size_t GetDecompressWorkSize(const TStreamHeader& h);

// Compresses h.qwLength bytes read from 'in' into 'out' (without the header, which the caller
// writes). A failing callback is latched and makes the call return FALSE.
// 'work' may be null (the codec allocates) or hold GetCompressWorkSize(h) bytes.
DI_INTERNAL BOOL CompressStream(const TStreamHeader& h, PFN_CODEC_READ in, PFN_CODEC_WRITE out, void* user,
                                void* work = nullptr);
// Decodes exactly h.qwLength bytes. A callback failure, input that runs out, or a match that
// would run past the content length returns FALSE.
DI_INTERNAL BOOL DecompressStream(const TStreamHeader& h, PFN_CODEC_READ in, PFN_CODEC_WRITE out, void* user,
                                  void* work = nullptr);

// The same coding with data passing in blocks (the bytes are identical). The compressor asks
// for no more than the content length; input that ends before it is a failure. The
// decompressor reads its input to the end (a read that fails there fails the call): 'unused'
// (may be null) receives how many bytes follow the coded stream, however the reads were cut.
DI_INTERNAL BOOL CompressBlocks(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out,
                                void* user, void* work = nullptr);
// CompressBlocks with a chosen number of match-finder threads (0: on the calling thread alone,
// 1 to 4 beside it); CompressBlocks picks by the content length and the processors. Every
// callback is called on the calling thread; the bytes are the same for every choice.
DI_INTERNAL BOOL CompressBlocksOn(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out,
                                  void* user, unsigned finders, void* work = nullptr);
DI_INTERNAL BOOL DecompressBlocks(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out,
                                  void* user, size_t* unused, void* work = nullptr);
// DecompressBlocks with the decoder on a thread beside the caller or not; DecompressBlocks
// puts it there for a long content when the machine has a second processor. Every callback is
// called on the calling thread; the bytes and 'unused' are the same either way.
DI_INTERNAL BOOL DecompressBlocksOn(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out,
                                    void* user, size_t* unused, bool decoderThread, void* work = nullptr);
