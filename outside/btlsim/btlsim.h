// A simulated bootstrap loader behind a pseudo-terminal pair (contract in README.md).
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The loader side's values of one CPU: what "BOOTMGR.INI" says about it and how its loader
// answers.
struct TBtlSimCpu {
  const char* name;
  const char* tag;
  unsigned basisAddress;
  unsigned sysAddress;
  unsigned sysLength;
  unsigned userAddress;
  unsigned userLength;
  const char* version;  // the loader version it reports by default
};

// The CPUs the simulator knows, in the order "BOOTMGR.INI" lists them.
const std::vector<TBtlSimCpu>& BtlSimCpus();
const TBtlSimCpu* FindBtlSimCpu(const std::string& name);
// The text of "BOOTMGR.INI" for every known CPU (sections "BMGR:<cpu>").
std::string BtlSimBootManagerIni();

struct TBtlSimConfig {
  std::string cpu = "TQ739";
  std::string version;           // empty: the CPU's default
  std::string detail = "SIM1";
  unsigned loaderBaud = 9600;    // the rate the loader listens at when it starts
  bool hasXInfo = false;         // xinfo holds the loader's XInfo; else 64 bytes 0xFF
  unsigned char xinfo[64] = {};
  unsigned eraseMs = 0;          // the erase takes this long ("busy" replies meanwhile)
  // Faults. Numbers count the received image data records (S1, S2, S3), resends included, from 1.
  bool silent = false;           // never answers
  std::set<int> loseReplies;     // no reply
  std::set<int> badChecksums;    // the reply's checksum is wrong
  std::set<int> splitReplies;    // the reply breaks off after its first half
  std::set<int> rejectLines;     // the reply's address is 0xFFFFF0
  bool refuseErase = false;
  unsigned delayMs = 0;          // every reply waits this long
  // Output files (empty: not written).
  std::string imageFile;         // the received image, flat from its lowest address
  std::string xinfoFile;         // the 64 XInfo bytes after each write
  std::string traceFile;         // one line per received line: "<rate> <line>"
};

class CBtlSimulator {
public:
  CBtlSimulator() = default;
  ~CBtlSimulator() { Stop(); }
  CBtlSimulator(const CBtlSimulator&) = delete;
  CBtlSimulator& operator=(const CBtlSimulator&) = delete;

  // Opens the pair, sets the slave raw and starts serving; false with a reason in *error.
  bool Start(const TBtlSimConfig& config, std::string* error = nullptr);
  void Stop();
  const std::string& SlavePath() const { return m_SlavePath; }

  // Inspection (thread-safe).
  std::vector<std::string> Trace();          // "<rate> <line>", as in the trace file
  int LinesReceived();
  int EraseCount();
  std::vector<unsigned char> XInfo();
  std::vector<unsigned char> Image();        // as the image file holds it (empty before the end record)

private:
  void Serve();
  void HandleLine(const std::string& line, unsigned rate);
  void Reply(const std::string& text, int dataRecord);
  unsigned SlaveRate() const;
  bool WaitForRate(unsigned rate, int timeoutMs) const;
  void WriteImage();
  void WriteXInfo();

  TBtlSimConfig m_Config;
  TBtlSimCpu m_Cpu{};
  std::string m_Version;
  int m_Master = -1;
  int m_Slave = -1;
  std::string m_SlavePath;
  std::thread m_Thread;
  std::atomic<bool> m_Stop{false};

  std::mutex m_Mutex;  // guards what inspection reads
  std::vector<std::string> m_Trace;
  std::map<unsigned, std::vector<unsigned char>> m_Records;  // image bytes by address
  std::vector<unsigned char> m_Image;
  unsigned char m_XInfo[64] = {};
  int m_Lines = 0;
  int m_Erases = 0;

  unsigned m_Rate = 9600;           // the loader's rate
  unsigned m_PendingRate = 0;
  bool m_BufferMode = false;        // between an XInfo header and its copy command
  unsigned char m_Buffer[2] = {};
  int m_DataRecords = 0;
  long long m_EraseEnd = 0;         // ms of the steady clock; 0 none running
  bool m_Erased = false;
};
