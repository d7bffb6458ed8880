// The disk service's side of the client protocol: it owns the shared area and both events,
// and answers one command at a time. Every field of a command is checked before it acts.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "platform/handle.h"
#include "platform/types.h"

class CIntfDiskFile;

class CDiskServiceHost {
public:
  struct Options {
    WORD interfaceVersion = 3;  // the version published; clients refuse another
    bool answer = true;         // false: take commands but never answer (a silent service)
    DWORD chunk = 0x80000;      // the area's data room: the most a read or write command moves
  };

  CDiskServiceHost();
  ~CDiskServiceHost();
  // Creates the area and the events. FALSE with the last error when they cannot be made, or
  // when their folder or an object found there is not the service's own (planted by another
  // user); StartError() then says why.
  BOOL Start(const Options& options);
  const std::string& StartError() const { return m_startError; }
  // Serves until 'stop' is set (checked at least every 200 ms). The thread that serves owns the
  // service's alive mutex meanwhile: a client that can take it knows the service has ended.
  void Run(const std::atomic<bool>& stop);
  // Serves the command pending now, if any; TRUE when one was served.
  BOOL ServeOne();
  DWORD CommandsServed() const { return m_served; }

private:
  void Execute(WORD command, DWORD* p, WORD* status, DWORD* error);
  void CloseOpenDisk();

  CHandle m_hArea;
  CHandle m_hServiceEvent;
  CHandle m_hClientEvent;
  CHandle m_hJobMutex;    // the job lock its clients take (never taken by the service)
  CHandle m_hAliveMutex;  // owned by the serving thread while it serves
  BYTE* m_pArea = nullptr;
  Options m_options;
  std::unique_ptr<CIntfDiskFile> m_disk;
  int m_openDisk = -1;
  BOOL m_writeProtect = TRUE;
  DWORD m_served = 0;
  std::string m_startError;
};
