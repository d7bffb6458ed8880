// Data types, type descriptors, variable tables and the value text codec.
#include <gtest/gtest.h>

#include <cstring>

#include "core/qvmodule.h"
#include "core/qvtypes.h"
#include "qvbuilder.h"

namespace test_qvtypes {

using namespace qvtest;

namespace {

// Fills a section from literal bytes and leaves it untouched for an empty list. A failed ASSERT
// leaves only this helper, and it requires the void return type.
void Load(CQVSection& s, const Bytes& b) {
  if (!b.empty()) {
    ASSERT_EQ(s.LoadFromMemory(b.data(), 0, static_cast<DWORD>(b.size())), QV_OK);
  }
}

// One 16-byte type record: name, member count, size, flags.
Bytes TypeRecord(const std::string& name, uint16_t members, uint16_t size, uint16_t flags) {
  Bytes b = PackName(name);
  Put16(b, members);
  Put16(b, size);
  Put16(b, flags);
  // The last word fills the record up to 16 bytes: 8 for the name and four words.
  Put16(b, 0);
  return b;
}

// A member record has the same 16 bytes as a type record, so both share one numbering. The third
// field packs the type code into the upper 4 bits and the count into the lower 12: one INT (code
// 3) gives 0x3001.
Bytes Member(const std::string& name, uint16_t type, int code, int count, uint16_t offset, uint16_t size) {
  Bytes b = PackName(name);
  Put16(b, type);
  Put16(b, static_cast<uint16_t>(code * 4096 + count));
  Put16(b, offset);
  Put16(b, size);
  return b;
}

// A variable entry is 12 bytes: 8 for the name, one each for kind and scope, and a two-byte
// offset. Extension entries are the same length, which keeps the table in equal steps.
Bytes Entry(const std::string& name, uint8_t kind, uint8_t scope, uint16_t offset) {
  Bytes b = PackName(name);
  b.push_back(kind);
  b.push_back(scope);
  Put16(b, offset);
  return b;
}

} // namespace

// The returned size is in bytes. An unknown code keeps its number in the descriptor, but is named
// "undefined", has size 0 and carries the invalid mark.
TEST(QVTypes, BaseTypes) {
  struct Case {
    int code;
    const char* name;
    DWORD size;
    bool invalid;
  } cases[] = {{1, "BOOL", 1, false}, {3, "INT", 2, false}, {9, "STRING", 1, false}, {11, "DATE_AND_TIME", 4, false},
               {25, "ANY_REAL", 4, false}, {16, "undefined", 0, true}, {0, "undefined", 0, true}};
  for (const Case& c : cases) {
    CQVTypeDesc d;
    EXPECT_EQ(SetBaseType(&d, c.code), c.size) << c.code;
    EXPECT_STREQ(d.m_szName, c.name);
    EXPECT_EQ(d.m_nCode, c.code);
    EXPECT_EQ((d.m_byMark & QV_DESC_INVALID) != 0, c.invalid) << c.code;
  }
  CQVTypeDesc b;
  SetBaseType(&b, IEC_BOOL);
  EXPECT_EQ(b.GetBitSize(), 1u);
  // A single BOOL is one bit, so its whole-byte size is 0, although SetBaseType returns 1 for it.
  EXPECT_EQ(b.GetByteSize(), 0u);
  CQVTypeDesc z;
  z.m_nCode = 15;
  EXPECT_EQ(GetTypeKind(&z), IEC_DERIVED);
}

TEST(QVTypes, StructureDescriptorAndMemberPaths) {
  // Type 0: structure POINT { INT X at 0; INT Y at 2; } size 4.
  // Type 3: structure LINE { POINT A[2] at 0 (8 bytes); DINT LEN at 8 } size 12, with a
  // trailing record of its own name that adds 4 to the element size.
  Bytes t;
  Append(t, TypeRecord("POINT", 2, 4, QV_TYPEREC_STRUCT));
  Append(t, Member("X", IEC_INT, IEC_INT, 1, 0, 2));
  Append(t, Member("Y", IEC_INT, IEC_INT, 1, 2, 2));
  Append(t, TypeRecord("LINE", 2, 12, QV_TYPEREC_STRUCT));
  // The number behind QV_TYPE_DERIVED is a record index, not a count of types. POINT is record 0,
  // its members are 1 and 2, and so LINE is 3.
  Append(t, Member("A", QV_TYPE_DERIVED | 0, 0, 2, 0, 8));
  Append(t, Member("LEN", IEC_DINT, IEC_DINT, 1, 8, 4));
  Append(t, TypeRecord("LINE", 0, 4, 0));
  CQVSection types;
  Load(types, t);
  CQVTypeDesc d;
  ASSERT_EQ(ReadTypeDescriptor(&types, QV_TYPE_DERIVED | 3, &d), QV_OK);
  EXPECT_EQ(d.m_nCode, IEC_DERIVED);
  EXPECT_STREQ(d.m_szName, "LINE");
  EXPECT_TRUE(d.m_byMark & QV_DESC_STRUCT);
  ASSERT_EQ(d.GetMemberCount(), 2);
  EXPECT_EQ(d.GetByteSize(), 12u);
  // The structure itself stays at 12 bytes; the trailing record raises only the distance between
  // elements to 16.
  EXPECT_EQ(d.GetElementSize(), 16u);
  // Member types are resolved along with the outer one, so the nested POINT already has its
  // members.
  EXPECT_EQ(d.GetMember(0)->GetMemberCount(), 2);
  // Offset 6 falls into A, whose elements take 4 bytes: 6 / 4 gives element 1, and the remaining 2
  // is where Y starts. Offset 9 is inside LEN, not at its start, and still names it. Offset 12 is
  // past the last member.
  struct Path {
    DWORD offset;
    const char* text;
    WORD code;
  } paths[] = {{0, ".A[0].X", QV_OK}, {6, ".A[1].Y", QV_OK}, {9, ".LEN", QV_OK}, {12, "", QVERR_TYPE}};
  for (const Path& p : paths) {
    CString text;
    EXPECT_EQ(GetMemberPathText(&d, p.offset, text), p.code) << p.offset;
    if (p.code == QV_OK) {
      EXPECT_EQ(text, CString(p.text)) << p.offset;
    }
  }
  // Written back, the descriptor reads the same way.
  CQVSection out;
  WORD number = 0;
  ASSERT_EQ(WriteTypeDescriptor(&out, &d, &number), QV_OK);
  // The writer chooses the number, so reading uses what it returned instead of assuming 3 again.
  CQVTypeDesc again;
  ASSERT_EQ(ReadTypeDescriptor(&out, number, &again), QV_OK);
  CString text;
  ASSERT_EQ(GetMemberPathText(&again, 6, text), QV_OK);
  EXPECT_EQ(text, CString(".A[1].Y"));
}

// Reading follows member types recursively, so references that lead back to themselves must end
// with an error and not with endless recursion. Counts and numbers that point outside the section
// must fail in the same way.
TEST(QVTypes, MalformedDescriptorsEndWithAnError) {
  struct Case {
    const char* what;
    Bytes section;
    WORD number;
  } cases[] = {
      {"member of its own type", [] { Bytes t = TypeRecord("SELF", 1, 4, QV_TYPEREC_STRUCT); Append(t, Member("S", QV_TYPE_DERIVED | 0, 0, 1, 0, 4)); return t; }(),
       QV_TYPE_DERIVED | 0},
      {"cycle of two types", [] {
         Bytes t = TypeRecord("A", 1, 4, QV_TYPEREC_STRUCT);
         // A is record 0 and its member record 1, so B is record 2, and B's member refers back to
         // 0.
         Append(t, Member("B", QV_TYPE_DERIVED | 2, 0, 1, 0, 4));
         Append(t, TypeRecord("B", 1, 4, QV_TYPEREC_STRUCT));
         Append(t, Member("A", QV_TYPE_DERIVED | 0, 0, 1, 0, 4));
         return t;
       }(),
       QV_TYPE_DERIVED | 0},
      {"member count past the section", TypeRecord("BIG", 500, 4, QV_TYPEREC_STRUCT), QV_TYPE_DERIVED | 0},
      {"type number past the section", TypeRecord("ONE", 0, 4, 0), QV_TYPE_DERIVED | 5},
  };
  for (const Case& c : cases) {
    CQVSection s;
    Load(s, c.section);
    CQVTypeDesc d;
    EXPECT_EQ(ReadTypeDescriptor(&s, c.number, &d), QVERR_TYPE) << c.what;
  }
}

// Puts entries, start values and types into three sections and loads them as one table. The four
// entries cover the forms an entry can take here: extended array, simple type, instance of a
// structure, and memory variable.
TEST(QVTypes, VariableTableWithValues) {
  // Entries sorted by name: a simple INT, an array of 3 USINT, an instance of type 0 with
  // count, a plain memory UDINT.
  Bytes e;
  Append(e, Entry("ARR", 0x00, 0, 0x10));
  // Kind 0 in the entry before announces this extension. Its third byte holds the element type in
  // the upper half, and the array has 3 elements.
  Append(e, Bytes{0xB0, 1, static_cast<uint8_t>(IEC_USINT << 4), 3, 0, 0, 0, 3, 0, 0, 0, 0});
  // For a simple type the kind is the type code itself, so no extension follows.
  Append(e, Entry("COUNTER", IEC_INT, 0, 0x20));
  Append(e, Entry("INST", 0x0F, 240, 0x30));
  // Two instances of type 0 at 4 bytes each: the extension carries the total of 8 and the count of
  // 2.
  Append(e, Bytes{0xB2, 0, 0x40, 0, 0, 0, 0, 8, 0, 2, 0, 0});
  Append(e, Entry("MEM", 0x10 | IEC_UDINT, 0, 0x40));
  Bytes v;
  // Each value record starts with a word holding the variable's index in its low bits; the top
  // bits tell the form. 0x8000 is followed by the element values, no bit by a single value, and
  // 0x4000 by nothing. Records are not padded: after ARR's three bytes the next word starts at
  // offset 5.
  Put16(v, 0x8000 | 0); // ARR: one value per element
  Append(v, Bytes{1, 2, 3});
  Put16(v, 1); // COUNTER: one value
  Put16(v, 0xFFFE);
  Put16(v, 0x4000 | 3); // MEM: all zero
  Bytes t = TypeRecord("PAIR", 1, 4, QV_TYPEREC_STRUCT);
  Append(t, Member("V", IEC_DINT, IEC_DINT, 1, 0, 4));
  CQVSection entries, values, types;
  Load(entries, e);
  Load(values, v);
  Load(types, t);
  CQVVariableTable table;
  // The table refers to the sections by pointer, so they must outlive it; being declared first,
  // they are destroyed after it.
  table.m_pEntries = &entries;
  table.m_pValues = &values;
  table.m_pTypes = &types;
  table.m_wLimit = 10;
  ASSERT_EQ(LoadVariableTable(&table), QV_OK);
  EXPECT_TRUE(table.m_bLoaded);
  ASSERT_EQ(table.GetCount(), 4);
  const CQVVariable* arr = table.GetAt(0);
  EXPECT_STREQ(arr->m_szName, "ARR");
  EXPECT_EQ(arr->m_nCode, IEC_USINT);
  EXPECT_EQ(arr->m_dwElementCount, 3u);
  ASSERT_NE(arr->GetValue(), nullptr);
  EXPECT_EQ(Bytes(arr->GetValue(), arr->GetValue() + 3), (Bytes{1, 2, 3}));
  const CQVVariable* counter = table.GetAt(1);
  EXPECT_EQ(counter->m_nCode, IEC_INT);
  TQVVariant var;
  ASSERT_EQ(VariableToVariant(counter, &var), QV_OK);
  EXPECT_EQ(var.vt, QV_VT_I2);
  // 0xFFFE read as a signed 16-bit number.
  EXPECT_EQ(var.iVal, -2);
  const CQVVariable* inst = table.GetAt(2);
  EXPECT_EQ(inst->m_nCode, IEC_DERIVED);
  EXPECT_EQ(inst->m_dwElementCount, 2u);
  EXPECT_TRUE(inst->GetFlags() & QV_VAR_SYSTEM);
  // Index 2 has no record in the value section, so the instance loads but has no value to convert.
  EXPECT_EQ(VariableToVariant(inst, &var), QVERR_NO_VALUE);
  CString path;
  ASSERT_EQ(GetVariablePathText(&table, inst, 5, path), QV_OK);
  // Offset 5 divided by the element size of 4 gives instance 1, and the remaining 1 lies within V.
  // The path leaves out the variable's own name.
  EXPECT_EQ(path, CString("[1].V"));
  const CQVVariable* mem = table.GetAt(3);
  EXPECT_TRUE(mem->GetFlags() & QV_VAR_MEMORY);
  ASSERT_EQ(VariableToVariant(mem, &var), QV_OK);
  // The unsigned UDINT is delivered in a signed 32-bit variant.
  EXPECT_EQ(var.vt, QV_VT_I4);
  EXPECT_EQ(var.lVal, 0);
  CString addr;
  ASSERT_EQ(FormatIOAddress(mem, nullptr, addr), QV_OK);
  EXPECT_EQ(addr, CString("ML"));
  ASSERT_EQ(FormatIOAddress(counter, nullptr, addr), QV_OK);
  EXPECT_EQ(addr, CString("CB"));

  int index = -1;
  EXPECT_EQ(FindVariable(&table, "INST", &index), QV_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(FindVariable(&table, "NOPE", &index), QVERR_NOT_FOUND);
  int n = 0;
  // The caller holds no position: GetNextVariable is given only the table and continues from the
  // last call, so two such loops over one table cannot be nested.
  for (CQVVariable* p = GetFirstVariable(&table); p; p = GetNextVariable(&table)) ++n;
  EXPECT_EQ(n, 4);
  // An unknown extension kind ends the reading there.
  Bytes bad = Entry("X", 0x00, 0, 0);
  Append(bad, Bytes{0xA7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  CQVSection be;
  Load(be, bad);
  CQVVariable x;
  CQVVariableTable t2;
  t2.m_pEntries = &be;
  int i0 = 0;
  EXPECT_EQ(ReadVariableEntry(&t2, &i0, &x), QVERR_NO_VALUE);
}

// Finds the address in two steps: a map record selects input or output and points to channel
// records in the second section, and the channel containing the variable's offset supplies the
// address.
TEST(QVTypes, IOMappingAndAddresses) {
  // Record kind 0, input, two channel records at offset 0 of the second section.
  Bytes map = {0, 0x01, 0, 2, 0, 0, 0, 0};
  // Record kind 8, output, one module record at offset 12.
  Append(map, Bytes{8, 0x02, 0, 1, 0, 0, 0, 12});
  Bytes ch;
  Append(ch, Bytes{0, 0, 0, 8, 1, 8});      // offsets 0..7: channel 1
  Append(ch, Bytes{0, 8, 0, 8, 2, 16});     // offsets 8..15: channel 2
  // A module record takes 8 bytes and ends with the offset of its channels: 12 + 8 = 20, right
  // behind it.
  Append(ch, Bytes{3, 4, 0, 1, 0, 0, 0, 20}); // module kind 3, number 4, one channel at 20
  Append(ch, Bytes{0, 0x20, 0, 4, 7, 8});   // offsets 0x20..0x23: channel 7
  CQVSection io, channels;
  Load(io, map);
  Load(channels, ch);
  CQVVariableTable table;
  table.m_pIOMap = &io;
  table.m_pIOChannels = &channels;
  struct Case {
    WORD offset;
    BYTE flags;
    WORD code;
    const char* text;
  } cases[] = {{10, 0, QV_OK, "I2.2"}, {3, 0, QV_OK, "I1.3"}, {0x21, QV_VAR_FLAG8, QV_OK, "QP3.4.7.1"},
               {0x40, 0, QVERR_NOT_FOUND, "CB"}};
  for (const Case& c : cases) {
    CQVVariable v;
    v.m_wOffset = c.offset;
    v.m_byFlags = c.flags;
    v.m_nCode = IEC_USINT;
    // The mapping is stored in the variable itself, where FormatIOAddress picks it up. When
    // nothing was found, formatting still succeeds with a general text.
    EXPECT_EQ(MapVariableIO(&table, &v), c.code) << c.text;
    CString text;
    ASSERT_EQ(FormatIOAddress(&v, nullptr, text), QV_OK);
    EXPECT_EQ(text, CString(c.text));
  }
}

// Expected code 0 lets the parser choose the type: 255 fits USINT, 300 needs UINT, 70000 needs
// UDINT, and negative numbers take the signed types. A given code makes the range binding instead.
// Values are stored high byte first, so 300 becomes 0x01 0x2C.
TEST(QVTypes, ValueTextParsing) {
  struct Case {
    const char* text;
    int expected;
    WORD rc;
    int code;
    Bytes value;
  } cases[] = {
      {"$FF", 0, QV_OK, IEC_USINT, {0xFF}},
      {"-129", 0, QV_OK, IEC_INT, {0xFF, 0x7F}},
      {"  -128", 0, QV_OK, IEC_SINT, {0x80}},
      {"2#1111_0000", 0, QV_OK, IEC_USINT, {0xF0}},
      {"%1010 0101", 0, QV_OK, IEC_USINT, {0xA5}},
      {"16#1E", 0, QV_OK, IEC_USINT, {0x1E}},
      {"36#Z", 0, QV_OK, IEC_USINT, {35}},
      {"70000", 0, QV_OK, IEC_UDINT, {0, 1, 0x11, 0x70}},
      {"300", 0, QV_OK, IEC_UINT, {0x01, 0x2C}},
      {"1", IEC_BOOL, QV_OK, IEC_BOOL, {1}},
      {"2", IEC_BOOL, QVERR_VALUE, 0, {}},
      {"200", IEC_SINT, QVERR_VALUE, 0, {}},
      {"$C8", IEC_SINT, QV_OK, IEC_SINT, {0xC8}}, // other bases unsigned
      {"-40000", IEC_INT, QVERR_VALUE, 0, {}},
      {"-2147483648", IEC_DINT, QV_OK, IEC_DINT, {0x80, 0, 0, 0}},
      {"4294967296", 0, QVERR_VALUE, 0, {}},
      {"1.5", 0, QV_OK, IEC_REAL, {0x3F, 0xC0, 0, 0}},
      {"1e39", 0, QVERR_VALUE, 0, {}},
      {"1.5", IEC_INT, QVERR_VALUE, 0, {}},
      {"'A'", 0, QV_OK, IEC_USINT, {'A'}},
      {"'A'", IEC_SINT, QV_OK, IEC_SINT, {'A'}},
      {"'AB'", 0, QV_OK, IEC_STRING, {'A', 'B'}},
      {"\"x\\ty\"", 0, QV_OK, IEC_STRING, {'x', 9, 'y'}},
      {"\"ab\" \"cd\"", 0, QV_OK, IEC_STRING, {'a', 'b', 'c', 'd'}},
      {"\"open", 0, QVERR_SYNTAX, 0, {}},
      {"1#0", 0, QVERR_BASE, 0, {}},
      {"37#0", 0, QVERR_BASE, 0, {}},
      {"%111111111111111111111111111111111", 0, QVERR_DIGITS, 0, {}},
      {"$", 0, QVERR_VALUE, 0, {}},
      {"-", 0, QVERR_VALUE, 0, {}},
      {"12abc", 0, QVERR_SYNTAX, 0, {}},
  };
  for (const Case& c : cases) {
    // The code is both input and output: it goes in as the wanted type and comes back as the type
    // found, hence the copy.
    int code = c.expected;
    BYTE value[64] = {};
    DWORD size = 0;
    int format = -1;
    EXPECT_EQ(ParseValueText(c.text, &code, value, sizeof value, &size, &format), c.rc) << c.text;
    // After an error the outputs carry no expected values, so they are not compared.
    if (c.rc != QV_OK) continue;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(Bytes(value, value + size), c.value) << c.text;
  }
  // The destination size bounds a string.
  int code = 0;
  BYTE small[3];
  DWORD size = 0;
  // Six characters do not fit three bytes, and the text is refused. The format result is optional
  // and may be null.
  EXPECT_EQ(ParseValueText("\"abcdef\"", &code, small, sizeof small, &size, nullptr), QVERR_RANGE);
}

// The width follows the type and not the value: a USINT takes three decimal digits, two hex digits
// or eight binary ones in groups of four. Formats that do not suit the type or value are refused,
// such as an address from two bytes or the control character 7 as a character.
TEST(QVTypes, ValueTextFormatting) {
  struct Case {
    Bytes value;
    int code;
    int format;
    WORD rc;
    const char* text;
  } cases[] = {
      {{5}, IEC_USINT, QV_FMT_BASE(2), QV_OK, "2#0000_0101"},
      {{0x12, 0x34}, IEC_UINT, QV_FMT_BASE(16), QV_OK, "16#1234"},
      {{0x0A}, IEC_USINT, QV_FMT_BASE(16), QV_OK, "16#0A"},
      {{5}, IEC_USINT, QV_FMT_DECIMAL, QV_OK, "005"},
      {{0xFF, 0xFE}, IEC_INT, QV_FMT_DECIMAL, QV_OK, "-0002"},
      {{0x12, 0x34, 0x56, 0x78}, IEC_UDINT, QV_FMT_ADDRESS, QV_OK, "Adr:12345678"},
      {{0x12, 0x34}, IEC_UINT, QV_FMT_ADDRESS, QVERR_VALUE, ""},
      {{'A'}, IEC_USINT, QV_FMT_CHAR, QV_OK, "'A'"},
      {{7}, IEC_USINT, QV_FMT_CHAR, QVERR_VALUE, ""},
      {{'a', '"', '\\', 1, 0}, IEC_STRING, QV_FMT_STRING, QV_OK, "\"a\\\"\\\\\\001\""},
      {{0x3F, 0xC0, 0, 0}, IEC_REAL, QV_FMT_DECIMAL, QV_OK, "1.50000     "},
      {{0x3F, 0xC0, 0, 0}, IEC_REAL, QV_FMT_BASE(2), QVERR_VALUE, ""},
      {{1}, IEC_BOOL, QV_FMT_BASE(2), QV_OK, "2#1"},
  };
  for (const Case& c : cases) {
    CString text;
    EXPECT_EQ(FormatValueText(c.value.data(), c.code, text, static_cast<DWORD>(c.value.size()), c.format), c.rc)
        << c.text;
    if (c.rc == QV_OK) {
      EXPECT_EQ(text, CString(c.text));
    }
  }
  // Quoted text round trip, and the decoder's bounds.
  Bytes raw;
  for (int i = 0; i < 256; ++i) raw.push_back(static_cast<uint8_t>(i));
  CString body;
  // The round trip covers the bytes 1 to 255. Zero is skipped, and the encoder returns only the
  // body, so the quotes are added afterwards.
  EncodeQuotedText(static_cast<DWORD>(raw.size() - 1), raw.data() + 1, body);
  CString quoted = "\"" + body + "\"";
  BYTE back[300];
  DWORD len = 0;
  ASSERT_EQ(DecodeQuotedText(quoted, back, sizeof back, &len), QV_OK);
  EXPECT_EQ(Bytes(back, back + len), Bytes(raw.begin() + 1, raw.end()));
  // The same valid text fails once the destination is limited to 10 bytes, so the limit is checked
  // apart from the syntax.
  EXPECT_EQ(DecodeQuotedText(quoted, back, 10, &len), QVERR_RANGE);
  EXPECT_EQ(DecodeQuotedText("\"ok\" trailing", back, sizeof back, &len), QVERR_SYNTAX);
  EXPECT_EQ(DecodeQuotedText("no quotes", back, sizeof back, &len), QVERR_SYNTAX);
  // Blanks before the opening quote are skipped. Hex 41 and octal 101 are both 65, the letter A,
  // and \e is the escape character 27.
  ASSERT_EQ(DecodeQuotedText(" \t\"\\x41\\101\\e\"", back, sizeof back, &len), QV_OK);
  EXPECT_EQ(Bytes(back, back + len), (Bytes{'A', 'A', 27}));
}

}  // namespace test_qvtypes
