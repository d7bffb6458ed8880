// bench-libs: core
// Parse + block checksum verification + serialisation of a 4 MiB module with 64 sections,
// against a plain read and write of the same bytes. The ratio of the two is the figure.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/qvfile.h"
#include "tests/core/qvbuilder.h"

namespace {

const std::vector<uint8_t>& Image() {
  static std::vector<uint8_t> img = [] {
    qvtest::ModuleSpec m;
    m.flags = QV_FLAG_VERIFY_BLOCKS;
    const size_t total = 4u << 20, n = QV_MAX_SECTIONS;
    for (size_t i = 0; i < n; ++i) {
      qvtest::Bytes s(total / n - 8 - (i % 3));
      for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<uint8_t>(k * 31 + i);
      m.sections.push_back(std::move(s));
    }
    return qvtest::BuildModule(m);
  }();
  return img;
}

void BM_ParseVerifySerialize(benchmark::State& state) {
  const auto& img = Image();
  for (auto _ : state) {
    CQVFile f;
    if (f.Parse(img.data(), static_cast<DWORD>(img.size())) != QV_OK) state.SkipWithError("parse failed");
    TByteBuffer* out = nullptr;
    DWORD len = 0;
    if (f.Serialize(&out, &len) != QV_OK) state.SkipWithError("serialize failed");
    benchmark::DoNotOptimize(out->pData);
    FreeByteBuffer(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.size()));
}

// The same bytes read into a buffer and written out of it into another one. The buffers are
// kept between iterations: growing and trimming the heap by 8 MiB per iteration would measure
// page faults, not the copy.
void BM_PlainReadWrite(benchmark::State& state) {
  const auto& img = Image();
  std::vector<uint8_t> in(img.size()), out(img.size());
  for (auto _ : state) {
    std::memcpy(in.data(), img.data(), img.size());
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.size()));
}

std::string TempFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Through files: load and save a module, against reading and writing the file's bytes.
void BM_LoadSave(benchmark::State& state) {
  std::string path = TempFile("bench_qvfile_a.qv");
  qvtest::WriteFileBytes(path, Image());
  for (auto _ : state) {
    CQVFile f;
    if (f.Load(path.c_str()) != QV_OK || f.Save() != QV_OK) state.SkipWithError("load/save failed");
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Image().size()));
}

void BM_FileReadWrite(benchmark::State& state) {
  std::string path = TempFile("bench_qvfile_b.qv");
  qvtest::WriteFileBytes(path, Image());
  for (auto _ : state) {
    TByteBuffer* buf = nullptr;
    DWORD len = 0;
    if (ReadFileToBuffer(path.c_str(), &buf, &len) != QV_OK || WriteBufferToFile(path.c_str(), buf) != QV_OK)
      state.SkipWithError("read/write failed");
    FreeByteBuffer(buf);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Image().size()));
}

} // namespace

BENCHMARK(BM_ParseVerifySerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
