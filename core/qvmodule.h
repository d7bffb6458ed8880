// Module information (section 0 of every module) and library modules with their seven
// library-information sections; a two-table view over one section.
#pragma once
#include "core/qvfile.h"
#include "core/qvtypes.h"

// The 28-byte module information at the start of section 0.
struct TQVModuleInfo {
  BYTE byVersion1;
  BYTE DateTime1[5];
  BYTE byVersion2;
  BYTE DateTime2[5]; // set to the current local time by every serialisation
  BYTE Name1[8];
  BYTE Name2[8];
};
static_assert(sizeof(TQVModuleInfo) == 28, "module information is 28 bytes");

class CQVModule : public CQVFile {
public:
  CQVModule();
  ~CQVModule() override;
  WORD Load(const char* path) override { return CQVFile::Load(path); }
  WORD Save() override { return CQVFile::Save(); }
  WORD Parse(const BYTE* buffer, DWORD length) override;
  WORD Serialize(TByteBuffer** out, DWORD* length) override;
  CQVSection* CreateSection(int index) override;

  void GetVersionBytes(BYTE* v1, BYTE* v2) const;
  void SetVersionBytes(BYTE v1, BYTE v2);
  CString GetVersionText() const;
  void SetVersionText(const char* text);
  void GetDateTime1(struct tm* t) const;
  void GetDateTime2(struct tm* t) const;
  CString GetDateTime1Text() const;
  CString GetDateTime2Text() const;
  void SetDateTime2Now();
  CString GetName1() const;
  CString GetName2() const;
  WORD SetName1(const char* name);
  WORD SetName2(const char* name);
  TQVModuleInfo* GetInfo() { return &m_Info; }
  // The module's time stamp in seconds since 1970: date-time 1 for the task and data module
  // types 17, 20, 21, 22 and 65, date-time 2 for all others.
  int64_t GetTimeStamp() const;

protected:
  TQVModuleInfo m_Info = {};
  CQVSection* m_pInfoSection = nullptr;
};

// Function entry of a library (24 bytes in the library header section).
struct TQVFunction {
  int nIndex = -1;
  char szName[256] = {};
  WORD wParamOffset = 0xFFFF;
  WORD wDataOffset = 0xFFFF;
  WORD wValues[3] = {};
  WORD wParamCount = 0;
  WORD wTextOffset = 0xFFFF;
  WORD wDataSize = 0;
  char szText[64] = {};
};

// Parameter entry (24 bytes).
struct TQVParameter {
  char szName[256] = {};
  WORD wValues[4] = {};
  DWORD dwValues[2] = {};
};

// Library header (first 96 bytes of section L). Fields not named here are kept as read.
struct TQVLibraryHeader {
  char szName1[33] = {};
  char szName2[33] = {};
  BYTE byFunctionCount = 0;
  BYTE byByte17 = 0;
  BYTE byVariableCount = 0; // byte 19
  DWORD dwValue20 = 0;
  BYTE Bytes24[40] = {};
  WORD wTotalParamCount = 0;
  BYTE Bytes66[3] = {};
};

#define QV_LIBRARY_SECTIONS 7
#define QV_LIBRARY_HEADER_SIZE 96
#define QV_LIBRARY_ENTRY_SIZE 24

class CQVLibObj {
public:
  CQVLibObj() = default;
  ~CQVLibObj();
  CQVLibObj(const CQVLibObj&) = delete;
  CQVLibObj& operator=(const CQVLibObj&) = delete;

  WORD Attach(CQVFile* library);
  WORD SaveHeader();
  WORD SelectFunction(int index);
  WORD GetParameter(int index, TQVParameter* out);
  WORD GetFunctionText(char* buffer, DWORD bufferSize = 64);
  WORD SetFunctionText(const char* text);
  // *out is a new buffer (free with FreeByteBuffer), or null with size 0 when there is none.
  WORD GetFunctionData(TByteBuffer** out, DWORD* size);
  WORD AddFunction(const TQVFunction* function, const TQVParameter* params, const TByteBuffer* data);
  WORD ReadFirstType(CQVTypeDesc* desc);
  WORD ReadNextType(CQVTypeDesc* desc);

  int GetFunctionCount() const { return m_Header.byFunctionCount; }
  int GetParamCount() const { return m_Function.wParamCount; }
  const TQVFunction& GetCurrentFunction() const { return m_Function; }
  TQVLibraryHeader& GetHeader() { return m_Header; }
  CQVVariableTable* GetVariableTable() { return m_pVariables; }
  void SetVariableLimit(WORD limit) {
    if (m_pVariables) m_pVariables->m_wLimit = limit;
  }
  CQVSection* GetLibSection(int k) const;

protected:
  void DeleteVariableTable();

  CQVFile* m_pLibrary = nullptr;
  TQVLibraryHeader m_Header;
  CQVVariableTable* m_pVariables = nullptr;
  TQVFunction m_Function;
  WORD m_wNextType = 0;
};

class CQVLibrary : public CQVFile, public CQVLibObj {
public:
  CQVLibrary();
  ~CQVLibrary() override;
  WORD Load(const char* path) override { return CQVFile::Load(path); }
  WORD Save() override { return CQVFile::Save(); }
  WORD Parse(const BYTE* buffer, DWORD length) override;
  WORD Serialize(TByteBuffer** out, DWORD* length) override;
  CQVSection* CreateSection(int index) override;
};

// A-entry (18 bytes) and B-entry (4 bytes) of a table section.
struct TQVTableEntryA {
  char szName[11] = {};
  BYTE Bytes[2] = {};
  DWORD dwValues[2] = {};
};
struct TQVTableEntryB {
  BYTE byValue = 0;
  WORD wValue = 0;
};

class CQVTableSection {
public:
  WORD Attach(CQVSection* section);
  WORD Initialise();
  WORD GetCountA() const;
  WORD GetCountB() const;
  WORD SetCountA(WORD count);
  WORD SetCountB(WORD count);
  WORD ReadA(int index, TQVTableEntryA* entry) const;
  WORD WriteA(int index, const TQVTableEntryA* entry);
  WORD InsertA(int index, const TQVTableEntryA* entry);
  WORD RemoveA(int index);
  WORD ReadB(int index, TQVTableEntryB* entry) const;
  WORD WriteB(int index, const TQVTableEntryB* entry);
  WORD InsertB(int index, const TQVTableEntryB* entry);
  WORD RemoveB(int index);

private:
  CQVSection* m_pSection = nullptr;
};
