// QapCom: the communication library with its simulated controllers.
// The program binds it through IQapCom, one operation per ordinal of the library. The contract
// (accesses, request and answer bytes, codes) is written down in README.md next to this file.
#pragma once
#include "platform/types.h"

// Message with which every asynchronous answer and event arrives: wParam = answer handle,
// lParam = the request or event id of the caller.
#ifndef WM_QAPRESPONSE
#define WM_QAPRESPONSE 0x401u
#endif

// Object types.
enum : DWORD {
  QAP_TYPE_LINE = 1,
  QAP_TYPE_DEVICE = 2,
  QAP_TYPE_STATION = 3,
  QAP_TYPE_CPU = 4,
  QAP_TYPE_MODULE = 5,
  QAP_TYPE_TASK = 6,
  QAP_TYPE_VARIABLE = 7,
};

// Access numbers.
enum : DWORD {
  QAP_ACC_VERSION = 2,
  QAP_ACC_CHILDREN = 6,
  QAP_ACC_PARAMETERS = 10,
  QAP_ACC_VALUE = 11,
  QAP_ACC_CPUSTATE = 12,
  QAP_ACC_DESCRIPTION = 14,
  QAP_ACC_DATETIME = 22,
  QAP_ACC_MEMINFO = 24,
  QAP_ACC_UPLOAD = 26,
  QAP_ACC_DOWNLOAD = 27,
  QAP_ACC_TASKS = 35,
  QAP_ACC_VARIABLES = 36,
  QAP_ACC_CPUTYPE = 50,
  QAP_ACC_USERRUNEND = 128,
  QAP_ACC_SNAPSHOT = 240,
  QAP_ACC_STATUS = 256,
  QAP_ACC_MODULES = 258,
  QAP_ACC_MEMREAD = 259,
  QAP_ACC_MEMAREAS = 267,
  QAP_ACC_SERVICE = 268,
  QAP_ACC_LOGBOOK = 269,
  QAP_ACC_HARDWARE = 271,
  QAP_ACC_DIAGLIST = 273,
  QAP_ACC_DIAGDELETE = 274,
  QAP_ACC_DELMODULE = 280,
  QAP_ACC_DELMEMORY = 281,
  QAP_ACC_COMOFF = 287,
  QAP_ACC_COMON = 288,
};

// Result codes of the library.
enum : DWORD {
  QAP_OK = 0,
  QAP_E_NOCONNECTION = 4808,   // no connection to the controller (offline)
  QAP_E_IDENTIFICATION = 4813, // object or name unknown
  QAP_E_MEMORYFULL = 4816,     // the target memory cannot take the module
  QAP_E_INTERRUPTED = 12043,   // request cancelled by de-initialisation
  QAP_E_NOTINIT = 12062,       // not initialised / already initialised / no link
  QAP_E_STATION = 13097,       // station not available
  QAP_E_PROTOCOL = 13228,      // malformed request, unknown answer handle, wrong collector
  QAP_E_NOWRITE = 14001,       // write service not supported
};

// Info block of an answer (ordinal 28): five 32-bit words.
enum : DWORD {
  QAP_KIND_ANSWER = 0,      // word 1 of a plain request answer
  QAP_KIND_EVENT = 1,       // word 1 of an event of a linked object
  QAP_SUBKIND_PROGRESS = 0x80,  // word 2 of an event whose data is {u32 type, u32 percent}
  QAP_PROGRESS_CPU = 21,    // progress type of a download (CPU link)
  QAP_PROGRESS_MODULE = 20, // progress type of an upload (module object)
};

// Callback of the instance interface (ordinal 34): the five values of an event and the user data.
typedef DWORD (*QapCallback)(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD userData);
// Message value that marks callback mode in ordinal 34.
#define QAP_CALLBACK_MODE (-2)

class IQapCom {
 public:
  virtual ~IQapCom() = default;
  // 2: initialise the session. initText is null, "" or "IP=<host> PN=<port>".
  virtual DWORD Initialize(DWORD timeoutSeconds, DWORD retrySeconds, LPCSTR initText, DWORD reserved) = 0;
  // 3: end the session: all objects, links and pending answers go.
  virtual DWORD Deinitialize() = 0;
  // 4: create an object asynchronously; the create answer goes to answerWindow with answerId,
  // the object's events to eventWindow with eventId.
  virtual DWORD CreateRequest(LPCSTR path, DWORD type, LPCSTR descriptor, HWND eventWindow, UINT eventMessage,
                              LPARAM eventId, LPCSTR linkDescriptor, HWND answerWindow, UINT answerMessage,
                              LPARAM answerId) = 0;
  // 5: collect a create answer; gives the new link id.
  virtual DWORD CreateAnswer(DWORD answerHandle, DWORD* linkId) = 0;
  // 6: create (or find) and link an object synchronously. eventMessage 0 = no events.
  virtual DWORD CreateAndLink(DWORD* linkId, LPCSTR path, DWORD type, LPCSTR descriptor, HWND eventWindow,
                              UINT eventMessage, LPARAM eventId, LPCSTR linkDescriptor) = 0;
  // 12: link an existing object by its path.
  virtual DWORD Link(DWORD* linkId, LPCSTR path, HWND window, DWORD reserved1, DWORD reserved2,
                     DWORD reserved3) = 0;
  // 16: unlink asynchronously; 17 collects that answer.
  virtual DWORD UnlinkRequest(DWORD linkId, HWND window, UINT message, LPARAM id) = 0;
  virtual DWORD UnlinkAnswer(DWORD answerHandle) = 0;
  // 18: unlink synchronously.
  virtual DWORD Unlink(DWORD linkId) = 0;
  // 19: read an access asynchronously.
  virtual DWORD ReadRequest(DWORD linkId, DWORD access, HWND window, UINT message, LPARAM id) = 0;
  // 20: collect the data of an answer or event; returns the answer's result. A null buffer with
  // length 0 discards the answer.
  virtual DWORD AnswerData(DWORD answerHandle, void* buffer, DWORD length) = 0;
  // 21: read an access synchronously; copies at most bufferLength bytes (text is NUL-terminated
  // when room remains).
  virtual DWORD Read(DWORD linkId, DWORD access, const void* argument, DWORD argumentLength, void* buffer,
                     DWORD bufferLength) = 0;
  // 22: write an access asynchronously; 23 collects that answer.
  virtual DWORD WriteRequest(DWORD linkId, DWORD access, const void* data, DWORD length, HWND window,
                             UINT message, LPARAM id) = 0;
  virtual DWORD WriteAnswer(DWORD answerHandle) = 0;
  // 24: write an access synchronously.
  virtual DWORD Write(DWORD linkId, DWORD access, const void* data, DWORD length, DWORD reserved1,
                      DWORD reserved2) = 0;
  // 26: read an access with an argument asynchronously (answer collected with 20).
  virtual DWORD ReadWithArgumentRequest(DWORD linkId, DWORD access, const void* argument, DWORD argumentLength,
                                        HWND window, UINT message, LPARAM id) = 0;
  // 28: look at an answer without collecting it: value word, data length, 20-byte info block.
  virtual DWORD AnswerInfo(DWORD answerHandle, DWORD* word, DWORD* dataLength, void* infoBlock,
                           DWORD infoBlockLength) = 0;
  // 32, 33: an instance with its own connection text; released with 33.
  virtual DWORD CreateInstance(DWORD* instance, DWORD timeoutSeconds, DWORD retrySeconds, LPCSTR initText,
                               DWORD reserved) = 0;
  virtual DWORD ReleaseInstance(DWORD instance) = 0;
  // 34: create and link an object in an instance; answers and events arrive through callbacks
  // (message QAP_CALLBACK_MODE) on the library's thread.
  virtual DWORD CreateInInstance(DWORD instance, LPCSTR path, DWORD type, LPCSTR descriptor, QapCallback eventCallback,
                                 LONG eventMessage, DWORD eventUserData, LPCSTR linkDescriptor,
                                 QapCallback answerCallback, LONG answerMessage, DWORD answerUserData) = 0;
  // 39: unlink an object of an instance.
  virtual DWORD UnlinkInInstance(DWORD instance, DWORD linkId) = 0;
};

// The library's one instance (thread-safe).
IQapCom* QapComLibrary();
