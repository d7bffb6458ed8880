// Links and requests of objects below the CPU: modules (download, upload, backup, delete,
// version), tasks and variables.
#pragma once
#include "controller/controllerconnection.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Result of a download whose module file cannot be read (or renamed): nothing is sent.
#define QAP_DOWNLOAD_FILE_ERROR 28320u

// Memory kinds and install modes of a download.
enum { QAP_LOAD_RAM = 0, QAP_LOAD_SYSRAM, QAP_LOAD_ROM, QAP_LOAD_SYSROM, QAP_LOAD_FIXRAM, QAP_LOAD_MEMCARD,
       QAP_LOAD_DRAM };
enum { QAP_INSTALL_OVERLOAD = 0, QAP_INSTALL_COPY = 1, QAP_INSTALL_ONECYCLE = 2 };

// The download block: header text, NUL, the module file's bytes. False when the file (or its
// renamed image) cannot be read; *code then holds the reason.
bool BuildDownloadBlock(LPCTSTR moduleFile, LPCTSTR extraText, int memoryKind, LPCTSTR newModuleName,
                        int installMode, CByteArray& block, DWORD* code);

// Reads a module file once and checks it with the module-file reader: 0 and the file's bytes in
// image, or the reader's code (image empty). A download of those bytes does not read the file again.
WORD ReadCheckedModuleFile(LPCTSTR moduleFile, CByteArray& image);

class CModuleTransfer {
 public:
  CModuleTransfer() = default;
  void SetLinkId(DWORD linkId) { m_LinkId = linkId; }
  DWORD GetLinkId() const { return m_LinkId; }
  void SetOwnerWindow(HWND window) { m_hOwner = window; }
  DWORD RequestDownloadModule(LPCTSTR moduleFile, LPCTSTR extraText, int memoryKind, LPCTSTR newModuleName,
                              int installMode);
  // The same download of a module file's bytes already read (ReadCheckedModuleFile).
  DWORD RequestDownloadModuleImage(const CByteArray& moduleImage, LPCTSTR extraText, int memoryKind,
                                   LPCTSTR newModuleName, int installMode);
  DWORD RequestUploadModule(LPCTSTR moduleName, LPCTSTR uploadFile, LPCTSTR argumentText, LPCTSTR newModuleName);
  DWORD RequestBackupModule(LPCTSTR moduleName, LPCTSTR uploadFile);
  DWORD RequestDeleteModule(LPCTSTR moduleName);
  DWORD RequestUnlink();
  DWORD RequestModuleVersion(LPCTSTR moduleName);
  const CString& GetUploadFile() const { return m_UploadFile; }
  const CString& GetNewModuleName() const { return m_NewModuleName; }

 private:
  DWORD CreateModuleObject(LPCTSTR moduleName);
  DWORD SendDownloadBlock(const CByteArray& block);
  DWORD CreateUploadObject(LPCTSTR moduleName);

  DWORD m_LinkId = 0;
  HWND m_hOwner = nullptr;
  CString m_UploadFile;
  CString m_NewModuleName;
};

class CTaskLink {
 public:
  void SetTaskName(LPCTSTR name) { m_TaskName = name; }
  const CString& GetTaskName() const { return m_TaskName; }
  void SetOwnerWindow(HWND window) { m_hOwner = window; }
  DWORD GetLinkId() const { return m_LinkId; }
  DWORD Create();
  DWORD Unlink();

 private:
  CString m_TaskName;
  DWORD m_LinkId = 0;
  HWND m_hOwner = nullptr;
};

class CVariableLink {
 public:
  void SetOwnerWindow(HWND window) { m_hOwner = window; }
  // Links the variable of a task (empty task: a global variable) and sets the full name.
  DWORD Create(LPCTSTR variableName, LPCTSTR taskName);
  DWORD RequestRead();
  // Writes the value text, converted by the type, as request 143 to the owner window.
  DWORD RequestWrite(LPCTSTR typeName, LPCTSTR valueText);
  DWORD RequestUnlink();
  DWORD GetLinkId() const { return m_LinkId; }
  const CString& GetVariableName() const { return m_VariableName; }
  const CString& GetTaskName() const { return m_TaskName; }
  const CString& GetFullName() const { return m_FullName; }

 private:
  CString m_VariableName;
  CString m_TaskName;
  CString m_FullName;
  DWORD m_LinkId = 0;
  HWND m_hOwner = nullptr;
};
