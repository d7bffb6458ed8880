/*
 * Prepares module files for the controller and issues the transfers on library objects created
 * below the CPU. A download goes from file or memory image through an optional rename into one
 * block, which is written to the current link. Upload, backup, delete and version requests first
 * create their own object, store its link and then send the request. Object creation returns its
 * result directly, while the requests report later to the owner window. The paths come from
 * g_CurrentLineName, so the line must have been named before.
 */
#include "controller/moduletransfer.h"
#include <cstring>
#include "controller/variablevalue.h"
#include "core/qvfile.h"

namespace {

// A kind outside 0 to 6 gives an empty word, and the header then reads "LD=" without a memory
// name.
const char* MemoryWord(int kind) {
  static const char* const kWords[] = {"Ram", "SysRam", "Rom", "SysRom", "FixRam", "MemCard", "DRam"};
  return kind >= 0 && kind <= 6 ? kWords[kind] : "";
}

const char* ModeWord(int mode) {
  if (mode == QAP_INSTALL_COPY) return "Copy";
  if (mode == QAP_INSTALL_ONECYCLE) return "OneCycle";
  // Any mode other than the two tested above is sent as "Overload".
  return "Overload";
}

// The module image to send: the file's bytes, or with a new name the image of the file renamed to
// it. The renamed image is built in memory, so no temporary file (and no host path made from a
// module name) exists.
bool RenamedModuleImage(const BYTE* data, DWORD length, LPCTSTR newModuleName, CByteArray& out, DWORD* code) {
  TByteBuffer* buf = nullptr;
  // Without a new name the bytes are passed on unparsed, so a malformed module is not noticed
  // here.
  if (newModuleName && *newModuleName) {
    CQVFile file;
    WORD rc = file.Parse(data, length);
    if (rc == 0) rc = file.SetName(newModuleName);
    // Serialize replaces length with the size of the renamed image, which may differ from the
    // original's.
    if (rc == 0) rc = file.Serialize(&buf, &length);
    if (rc) {
      if (buf) FreeByteBuffer(buf);
      *code = rc;
      return false;
    }
    // This exit leaves *code untouched; both callers have preset it to the general file error.
    if (!buf || length > buf->dwSize) {
      if (buf) FreeByteBuffer(buf);
      return false;
    }
    data = buf->pData;
  }
  out.SetSize(static_cast<int>(length));
  if (length) std::memcpy(out.GetData(), data, length);
  // data may point into this buffer, so it can be freed only after the copy.
  if (buf) FreeByteBuffer(buf);
  return true;
}

// The module image of a file (see RenamedModuleImage).
bool ReadModuleImage(LPCTSTR moduleFile, LPCTSTR newModuleName, CByteArray& out, DWORD* code) {
  TByteBuffer* buf = nullptr;
  DWORD length = 0;
  *code = QAP_DOWNLOAD_FILE_ERROR;
  if (!moduleFile || !*moduleFile) return false;
  WORD rc = ReadFileToBuffer(moduleFile, &buf, &length);
  if (rc || !buf || length > buf->dwSize) {
    if (buf) FreeByteBuffer(buf);
    // A file to be renamed reports the reader's code, as its load would.
    if (rc && newModuleName && *newModuleName) *code = rc;
    // Unless a rename was asked for, every read failure is reported as the general file error.
    return false;
  }
  bool ok = RenamedModuleImage(buf->pData, length, newModuleName, out, code);
  FreeByteBuffer(buf);
  return ok;
}

// The download block around a module image: header text, NUL, the image.
void MakeDownloadBlock(const CByteArray& body, LPCTSTR extraText, int memoryKind, int installMode, CByteArray& block) {
  CString prefix;
  if (extraText && *extraText) prefix.Format("\"%s\" ", extraText);
  CString header;
  header.Format("%s%s=%s %s=%s", prefix.GetString(), "LD", MemoryWord(memoryKind), "IM", ModeWord(installMode));
  // With no extra text, kind 0 and copy mode the header is "LD=Ram IM=Copy", 14 characters. The
  // NUL is at 14 and the image starts at 15, so a 100-byte image makes a block of 115 bytes.
  block.SetSize(header.GetLength() + 1 + body.GetSize());
  std::memcpy(block.GetData(), header.GetString(), static_cast<size_t>(header.GetLength()));
  block[header.GetLength()] = 0;
  if (body.GetSize()) std::memcpy(block.GetData() + header.GetLength() + 1, body.GetData(), body.GetSize());
}

}  // namespace

// Parses the file only to check it and hands out the original bytes, not a rebuilt image. On
// failure image is empty, since it is cleared first and filled only after a successful parse.
WORD ReadCheckedModuleFile(LPCTSTR moduleFile, CByteArray& image) {
  image.RemoveAll();
  TByteBuffer* buf = nullptr;
  DWORD length = 0;
  WORD rc = ReadFileToBuffer(moduleFile, &buf, &length);
  if (rc == 0) {
    CQVFile module;
    rc = module.Parse(buf->pData, length);
  }
  if (rc == 0) {
    image.SetSize(static_cast<int>(length));
    if (length) std::memcpy(image.GetData(), buf->pData, length);
  }
  if (buf) FreeByteBuffer(buf);
  return rc;
}

bool BuildDownloadBlock(LPCTSTR moduleFile, LPCTSTR extraText, int memoryKind, LPCTSTR newModuleName,
                        int installMode, CByteArray& block, DWORD* code) {
  DWORD dummy = 0;
  if (!code) code = &dummy;
  CByteArray body;
  if (!ReadModuleImage(moduleFile, newModuleName, body, code)) return false;
  MakeDownloadBlock(body, extraText, memoryKind, installMode, block);
  *code = 0;
  return true;
}

// The return value mixes local errors with the library's result. A failed build never returns 0,
// because a missing code is replaced by the general file error.
DWORD CModuleTransfer::RequestDownloadModule(LPCTSTR moduleFile, LPCTSTR extraText, int memoryKind,
                                             LPCTSTR newModuleName, int installMode) {
  CByteArray block;
  DWORD code = 0;
  if (!BuildDownloadBlock(moduleFile, extraText, memoryKind, newModuleName, installMode, block, &code))
    return code ? code : QAP_DOWNLOAD_FILE_ERROR;
  return SendDownloadBlock(block);
}

// The same download for a module already in memory; moduleImage itself is not changed by a rename.
DWORD CModuleTransfer::RequestDownloadModuleImage(const CByteArray& moduleImage, LPCTSTR extraText, int memoryKind,
                                                  LPCTSTR newModuleName, int installMode) {
  CByteArray body;
  DWORD code = QAP_DOWNLOAD_FILE_ERROR;
  const DWORD length = static_cast<DWORD>(moduleImage.GetSize());
  if (!RenamedModuleImage(moduleImage.GetData(), length, newModuleName, body, &code))
    return code ? code : QAP_DOWNLOAD_FILE_ERROR;
  CByteArray block;
  MakeDownloadBlock(body, extraText, memoryKind, installMode, block);
  return SendDownloadBlock(block);
}

// The download path creates no object itself, so m_LinkId must already hold the module's link.
DWORD CModuleTransfer::SendDownloadBlock(const CByteArray& block) {
  return QapCom().WriteRequest(m_LinkId, QAP_ACC_DOWNLOAD, block.GetData(), static_cast<DWORD>(block.GetSize()),
                               m_hOwner, WM_QAPRESPONSE, QAPID_DOWNLOAD);
}

DWORD CModuleTransfer::CreateModuleObject(LPCTSTR moduleName) {
  CString d;
  d.Format("CD=\"%s\"", moduleName);
  DWORD link = 0;
  DWORD rc = QapCom().CreateAndLink(&link, MakeCpuObjectPath(moduleName), QAP_TYPE_MODULE, d, m_hOwner, 0, 0, nullptr);
  // On failure the previous link stays in place, so callers must check the result before using
  // m_LinkId.
  if (rc == 0) m_LinkId = link;
  return rc;
}

// Every upload uses the same object name, and the module is chosen by the descriptor alone, here
// without quotes. Unlike CreateModuleObject it also registers the owner window for the object's
// events.
DWORD CModuleTransfer::CreateUploadObject(LPCTSTR moduleName) {
  CString d;
  d.Format("CD=%s", moduleName);
  DWORD link = 0;
  DWORD rc = QapCom().CreateAndLink(&link, MakeCpuObjectPath("TASK OT=Module"), QAP_TYPE_MODULE, d, m_hOwner,
                                    WM_QAPRESPONSE, QAPID_MODULE_EVENT, "EV=ep");
  if (rc == 0) m_LinkId = link;
  return rc;
}

DWORD CModuleTransfer::RequestUploadModule(LPCTSTR moduleName, LPCTSTR uploadFile, LPCTSTR argumentText,
                                           LPCTSTR newModuleName) {
  // Stored before any request goes out, so the names are in place when the answer arrives.
  m_UploadFile = uploadFile;
  m_NewModuleName = newModuleName;
  DWORD rc = CreateUploadObject(moduleName);
  if (rc) return rc;
  static const BYTE kZero[2] = {0, 0};
  size_t n = argumentText ? std::strlen(argumentText) : 0;
  // An empty or null argument is replaced by two zero bytes; a real text is sent without its
  // terminator.
  const void* arg = n ? static_cast<const void*>(argumentText) : kZero;
  return QapCom().ReadWithArgumentRequest(m_LinkId, QAP_ACC_UPLOAD, arg, n ? static_cast<DWORD>(n) : 2, m_hOwner,
                                          WM_QAPRESPONSE, QAPID_UPLOAD);
}

// Reads the module with the same access as an upload but never with an argument text; its own id
// marks the answer as a backup.
DWORD CModuleTransfer::RequestBackupModule(LPCTSTR moduleName, LPCTSTR uploadFile) {
  m_UploadFile = uploadFile;
  DWORD rc = CreateUploadObject(moduleName);
  if (rc) return rc;
  static const BYTE kZero[2] = {0, 0};
  return QapCom().ReadWithArgumentRequest(m_LinkId, QAP_ACC_UPLOAD, kZero, 2, m_hOwner, WM_QAPRESPONSE,
                                          QAPID_BACKUP);
}

DWORD CModuleTransfer::RequestDeleteModule(LPCTSTR moduleName) {
  DWORD rc = CreateModuleObject(moduleName);
  if (rc) return rc;
  // No data is sent, because the link already identifies the module to delete.
  return QapCom().WriteRequest(m_LinkId, QAP_ACC_DELMODULE, nullptr, 0, m_hOwner, WM_QAPRESPONSE,
                               QAPID_DELETE_MODULE);
}

DWORD CModuleTransfer::RequestUnlink() {
  return QapCom().UnlinkRequest(m_LinkId, m_hOwner, WM_QAPRESPONSE, QAPID_MODULE_UNLINKED);
}

DWORD CModuleTransfer::RequestModuleVersion(LPCTSTR moduleName) {
  DWORD rc = CreateModuleObject(moduleName);
  if (rc) return rc;
  return QapCom().ReadRequest(m_LinkId, QAP_ACC_VERSION, m_hOwner, WM_QAPRESPONSE, QAPID_MODULE_VERSION);
}

DWORD CTaskLink::Create() {
  CString d;
  d.Format("CD=\"%s\"", m_TaskName.GetString());
  DWORD link = 0;
  DWORD rc = QapCom().CreateAndLink(&link, MakeCpuObjectPath(m_TaskName), QAP_TYPE_TASK, d, m_hOwner, 0, 0, nullptr);
  // Unlike the module objects, a failed create resets the link to 0, so no older link remains in
  // use.
  m_LinkId = rc == 0 ? link : 0;
  return rc;
}

DWORD CTaskLink::Unlink() {
  DWORD rc = QapCom().Unlink(m_LinkId);
  // The id is dropped even when the library reports an error, so a second Unlink does not reuse
  // it.
  m_LinkId = 0;
  return rc;
}

DWORD CVariableLink::Create(LPCTSTR variableName, LPCTSTR taskName) {
  m_VariableName = variableName;
  m_TaskName = taskName;
  if (m_TaskName.IsEmpty()) {
    m_FullName = m_VariableName;
  } else {
    m_FullName = m_TaskName + "\\" + m_VariableName;
  }
  // The path separates task and variable with "/", the full name with a backslash: task "T1" and
  // variable "N" give ".../T1/N" and "T1\N". Without a task the variable lies directly below the
  // CPU.
  CString path = m_TaskName.IsEmpty() ? MakeCpuObjectPath(m_VariableName)
                                      : MakeCpuObjectPath(m_TaskName) + "/" + m_VariableName;
  CString d;
  d.Format("CD=\"%s\"", m_VariableName.GetString());
  DWORD link = 0;
  DWORD rc = QapCom().CreateAndLink(&link, path, QAP_TYPE_VARIABLE, d, m_hOwner, 0, 0, nullptr);
  m_LinkId = rc == 0 ? link : 0;
  return rc;
}

DWORD CVariableLink::RequestRead() {
  return QapCom().ReadRequest(m_LinkId, QAP_ACC_VALUE, m_hOwner, WM_QAPRESPONSE, QAPID_VARIABLE_READ);
}

DWORD CVariableLink::RequestWrite(LPCTSTR typeName, LPCTSTR valueText) {
  return WriteVariableValue(m_LinkId, typeName, valueText, m_hOwner, WM_QAPRESPONSE, QAPID_VARIABLE_WRITE);
}

// The answer arrives later under its id; m_LinkId keeps its value until the next Create.
DWORD CVariableLink::RequestUnlink() {
  return QapCom().UnlinkRequest(m_LinkId, m_hOwner, WM_QAPRESPONSE, QAPID_VARIABLE_UNLINKED);
}
