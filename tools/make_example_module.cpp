// Writes the module file of the example command list with the project's module-file writer:
// a small user module "EXAMPLE" version 1.02 with its module information and one code section.
// Usage: make_example_module <output file>
#include <cstdio>
#include <ctime>

#include "core/qvfile.h"
#include "core/qvnames.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output .qv file>\n", argv[0]);
    return 2;
  }
  CQVFile f;
  CQVSection* info = f.CreateSection(0);
  BYTE raw[28] = {};
  raw[0] = 0x10;  // version bytes 1.02
  raw[6] = 0x20;
  struct tm t1 {}, t2 {};
  t1.tm_year = 2024 - 1900;
  t1.tm_mon = 4;
  t1.tm_mday = 17;
  t1.tm_hour = 9;
  t1.tm_min = 30;
  t2 = t1;
  t2.tm_hour = 10;
  EncodeModuleDateTime(&t1, raw + 1);
  EncodeModuleDateTime(&t2, raw + 7);
  info->WriteBytes(0, raw, sizeof raw);
  f.AddSection(info);
  CQVSection* body = f.CreateSection(1);
  BYTE code[256];
  for (int i = 0; i < 256; ++i) code[i] = static_cast<BYTE>(i * 13 + 7);
  body->WriteBytes(0, code, sizeof code);
  f.AddSection(body);
  f.SetName("EXAMPLE");
  f.m_byModuleType = 1;
  f.SetPath(argv[1]);
  WORD r = f.Save();
  if (r != 0) {
    std::fprintf(stderr, "cannot write %s (error %u)\n", argv[1], r);
    return 1;
  }
  return 0;
}
