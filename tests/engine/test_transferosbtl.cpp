// TransferOSBTL in a run: the session against the simulated loader (COM7), its output lines, its
// failures and the user's stop. The engine's time-outs run ten times as fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "controller/btlengine.h"
#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/files.h"
#include "tests/controller/btl_fixture.h"
#include "tests/engine/run_support.h"

namespace {

// Runs a one-line list file against the simulated loader and compares exit code, output rows, the
// lines and image the simulator received, and whether the engine is closed afterwards. A test sets
// the loader's behaviour in a TBtlSimConfig, starts the simulator, writes the OS file into m_Temp
// and then calls RunLine, which returns the outcome of the finished run. RunLine merely names the
// OS file, so the test must have written it before. The table tests stop the simulator after a
// case, and the next case starts it afresh.
class TransferOSBTLRun : public btltest::SimFixture {
protected:
  void SetUp() override { InstallEngineTestResources(); }

  // The arguments go into the list line as they stand, so the caller supplies their quotes and
  // commas. hook and data are passed on to RunListFile, which lets a test act while the run is
  // going on.
  TRunOutcome RunLine(const std::string& arguments, void (*hook)(void*, void*) = nullptr, void* data = nullptr,
                      const std::string& osFile = "os.s2") {
    m_Folder.Write("list.xcl", "TransferOSBTL \"" + std::string(m_Temp.WinFile(osFile).GetString()) + "\", " +
                                   arguments + "\r\n");
    TRunOptions options;
    TRunOutcome o = RunListFile(m_Folder.WinPath("list.xcl"), "Log.txt", options, hook, data);
    // The start mode is a global; setting it back keeps whatever the run left there out of the
    // next run.
    g_StartMode = START_INTERACTIVE;
    return o;
  }
  // Looks for the text anywhere in a row, so a test can give just the stable part of a message.
  static bool Has(const TRunOutcome& o, const std::string& text) {
    return std::any_of(o.rows.begin(), o.rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
  TestFolder m_Folder;
};

TEST_F(TransferOSBTLRun, OutcomesOfTheCommand) {
  struct Case {
    const char* what;
    std::function<void(TBtlSimConfig&)> sim;
    const char* args;
    bool corruptFile;
    bool ok;
    const char* mustShow;   // a row the output must hold
    // nullptr skips this check.
    const char* mustNotShow;
    int eraseLines;
  } cases[] = {
      {"transfer", [](TBtlSimConfig&) {}, "\"COM7\", \"115200\", \"500000\", \"1598\", \"7\"", false, true,
       "Speicher wird gelöscht...", nullptr, 1},
      {"no erase", [](TBtlSimConfig&) {}, "\"COM7\", \"57600\", \"500000\", \"1598\", \"7\", \"NC\"", false, true,
       "Verbindung wird hergestellt...", "Speicher wird gelöscht...", 0},
      {"silent target", [](TBtlSimConfig& c) { c.silent = true; }, "\"COM7\", \"115200\", \"0\", \"0\", \"0\"", false,
       false, "VERBINDUNGSFEHLER", "Speicher wird gelöscht...", 0},
      {"refused erase", [](TBtlSimConfig& c) { c.refuseErase = true; }, "\"COM7\", \"115200\", \"0\", \"0\", \"0\"",
       false, false, "ÜBERTRAGUNGSFEHLER", nullptr, 1},
      // A refused value stops the line before the erase, which is then not announced either.
      {"CAN baud the CPU cannot hold", [](TBtlSimConfig&) {}, "\"COM7\", \"115200\", \"150000\", \"1598\", \"7\"",
       false, false, "ÜBERTRAGUNGSFEHLER", "Speicher wird gelöscht...", 0},
      {"corrupt OS file", [](TBtlSimConfig&) {}, "\"COM7\", \"115200\", \"0\", \"0\", \"0\"", true, false,
       "ÜBERTRAGUNGSFEHLER", "Verbindung wird hergestellt...", 0},
  };
  // 163 bytes, so the last data record is a short one with 3 bytes.
  const auto image = btltest::RandomBytes(16 * 10 + 3, 11);
  for (const auto& k : cases) {
    TBtlSimConfig c;
    k.sim(c);
    StartSim(c);
    std::string text = btltest::MakeOsFile(image);
    // Changes one hex digit inside the data of the first S214 record: type, length and address
    // take 10 characters, so offset 20 is the first digit of the sixth data byte. The record keeps
    // its length but no longer agrees with its checksum, or holds a character that is no hex
    // digit.
    if (k.corruptFile) text[text.find("S214") + 20] ^= 1;
    btltest::WriteFileText(m_Temp.File("os.s2"), text);
    TRunOutcome o = RunLine(k.args);
    EXPECT_EQ(o.exitCode == 0, k.ok) << k.what << " exit " << o.exitCode;
    EXPECT_TRUE(Has(o, k.mustShow)) << k.what;
    if (k.mustNotShow) {
      EXPECT_FALSE(Has(o, k.mustNotShow)) << k.what;
    }
    // S80B0B00 starts the erase line. A refused erase still counts 1, because the line went out
    // before the loader said no.
    EXPECT_EQ(CountTrace("S80B0B00"), k.eraseLines) << k.what;
    // Works both ways: a good run must deliver exactly the image, a failed one must not have it in
    // the simulator.
    EXPECT_EQ(m_Sim.Image() == image, k.ok) << k.what;
    // The file is checked before the transfer starts, so a corrupt one must not cause a single
    // line to the loader.
    if (k.corruptFile) {
      EXPECT_EQ(m_Sim.LinesReceived(), 0) << k.what;
    }
    EXPECT_FALSE(BtlEngine()->open) << k.what;
    m_Sim.Stop();
  }
}

// An OS file of one address width: S1 files end with S9, S2 with S8, S3 with S7.
struct TOsFileKind {
  char type;
  int addressBytes;
  char endType;
  unsigned base;
};

// Builds the file as a vector so that a case can edit single lines. Index 0 is the header and the
// data at offset n stands at index 1 + n / 16; messages count lines from 1, so index 2 is "Zeile
// 3".
std::vector<std::string> OsFileLines(const TOsFileKind& k, const std::vector<unsigned char>& image) {
  std::vector<std::string> lines{btltest::Record('0', 0, 2, {'o', 's'})};
  for (size_t at = 0; at < image.size(); at += 16) {
    std::vector<unsigned char> chunk(image.begin() + static_cast<long>(at),
                                     image.begin() + static_cast<long>(std::min(image.size(), at + 16)));
    lines.push_back(btltest::Record(k.type, k.base + static_cast<unsigned>(at), k.addressBytes, chunk));
  }
  lines.push_back(btltest::Record(k.endType, k.base, k.endType == '9' ? 2 : k.endType == '8' ? 3 : 4, {}));
  return lines;
}

// The image as srec_cat makes it from the file: flat binary from the lowest address, gaps zero.
std::vector<unsigned char> OracleImage(const std::string& file, unsigned base, const std::string& out) {
  char offset[32];
  // The negative offset moves the base to address 0; otherwise the binary would begin with a
  // filler as long as the base address.
  std::snprintf(offset, sizeof offset, "-0x%X", base);
  const std::string cmd =
      "srec_cat '" + file + "' -Motorola -offset " + offset + " -o '" + out + "' -binary 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  const std::string bytes = btltest::ReadFileText(out);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST_F(TransferOSBTLRun, OsFilesOfEveryAddressWidthAreSentWholeOrRefusedBeforeTheController) {
  ASSERT_EQ(std::system("command -v srec_cat >/dev/null"), 0) << "srec_cat (package srecord) is needed";
  const TOsFileKind kinds[] = {{'1', 2, '9', 0x1000}, {'2', 3, '8', 0x100000}, {'3', 4, '7', 0x10000000}};
  const auto image = btltest::RandomBytes(16 * 8 + 5, 23);
  // Lines: 0 header, 1..9 data (the last one 5 bytes), 10 end record.
  struct Case {
    const char* what;
    std::set<int> reject;  // data records the loader refuses (counted from 1, resends included)
    std::function<void(const TOsFileKind&, std::vector<std::string>&)> edit;
    const char* refusal;   // nullptr: the file goes over whole; else the text the run shows
  } cases[] = {
      {"whole file", {}, [](const TOsFileKind&, std::vector<std::string>&) {}, nullptr},
      {"refused records are sent again", {3, 4, 9}, [](const TOsFileKind&, std::vector<std::string>&) {}, nullptr},
      {"a gap and a count record that matches", {},
       [](const TOsFileKind& k, std::vector<std::string>& l) {
         // Index 10 is the end record's place, so this becomes the tenth data record. The image
         // ends at offset 0x85, which leaves a gap up to 0x400 and makes the expected image 0x403
         // bytes long.
         l.insert(l.begin() + 10, btltest::Record(k.type, k.base + 0x400, k.addressBytes, {1, 2, 3}));
         // An S5 record carries its count in the address field: nine original data records and the
         // one just inserted make 10.
         l.insert(l.begin() + 11, btltest::Record('5', 10, 2, {}));
       },
       nullptr},
      {"an overlap with the same bytes", {},
       [&](const TOsFileKind& k, std::vector<std::string>& l) {
         // Offsets 20 to 27 lie inside the second data record, which covers 16 to 31.
         std::vector<unsigned char> same(image.begin() + 20, image.begin() + 28);
         l.insert(l.begin() + 5, btltest::Record(k.type, k.base + 20, k.addressBytes, same));
       },
       nullptr},
      {"no end record", {}, [](const TOsFileKind&, std::vector<std::string>& l) { l.pop_back(); },
       "Zeile 10: kein Endrecord (S7, S8 oder S9)"},
      {"a record type the loader does not know", {},
       [](const TOsFileKind&, std::vector<std::string>& l) {
         l.insert(l.begin() + 4, btltest::Record('4', 0x1234, 2, {9}));
       },
       "Zeile 5: unbekannter Record-Typ S4"},
      {"a count record that does not match", {},
       [](const TOsFileKind&, std::vector<std::string>& l) {
         l.insert(l.begin() + 10, btltest::Record('5', 8, 2, {}));
       },
       "Zeile 11: S5-Record zählt 8 Datenrecords, davor stehen 9"},
      {"a data record after the end record", {},
       [](const TOsFileKind& k, std::vector<std::string>& l) {
         l.push_back(btltest::Record(k.type, k.base + 0x800, k.addressBytes, {1}));
       },
       "Zeile 12: Datenrecord nach dem Endrecord in Zeile 11"},
      {"an overlap with other bytes", {},
       [&](const TOsFileKind& k, std::vector<std::string>& l) {
         std::vector<unsigned char> other(image.begin() + 20, image.begin() + 28);
         // One differing byte, at offset 23, is enough for the refusal. The expected text stops at
         // "0x" because the address differs with the kind of file.
         other[3] ^= 0x5A;
         l.insert(l.begin() + 7, btltest::Record(k.type, k.base + 20, k.addressBytes, other));
       },
       "Zeile 8: andere Bytes als Zeile 3 ab Adresse 0x"},
  };
  for (const auto& kind : kinds) {
    for (const auto& c : cases) {
      const std::string what = std::string("S") + kind.type + ": " + c.what;
      TBtlSimConfig config;
      // With {3, 4, 9} the third record is refused, its resend is the fourth and is refused too,
      // and the fifth goes through. The ninth arrival is the seventh record, so nine records take
      // 12 sends.
      config.rejectLines = c.reject;
      StartSim(config);
      std::vector<std::string> lines = OsFileLines(kind, image);
      c.edit(kind, lines);
      std::string text;
      for (const auto& l : lines) text += l + "\r\n";
      const std::string name = std::string("os.s") + kind.type;
      btltest::WriteFileText(m_Temp.File(name), text);
      TRunOutcome o = RunLine("\"COM7\", \"115200\", \"0\", \"0\", \"0\"", nullptr, nullptr, name);
      if (c.refusal) {
        EXPECT_NE(o.exitCode, 0) << what;
        EXPECT_TRUE(Has(o, "ÜBERTRAGUNGSFEHLER")) << what << "\n" << Dump(o);
        EXPECT_TRUE(Has(o, c.refusal)) << what << "\n" << Dump(o);
        EXPECT_EQ(m_Sim.LinesReceived(), 0) << what;
        EXPECT_TRUE(m_Sim.Image().empty()) << what;
      } else {
        EXPECT_EQ(o.exitCode, 0) << what << "\n" << Dump(o);
        // Taken from the edited file and not from image, since a case may have added records.
        const auto expected = OracleImage(m_Temp.File(name), kind.base, m_Temp.File("oracle.bin"));
        // Without this a failed srec_cat would look like a wrong transfer.
        ASSERT_FALSE(expected.empty()) << what;
        EXPECT_TRUE(m_Sim.Image() == expected) << what << ": " << m_Sim.Image().size() << " bytes, srec_cat "
                                               << expected.size();
        // Every refused record went out once more.
        const int dataLines = static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
          return l[1] == kind.type;
        }));
        EXPECT_EQ(CountTrace(std::string("S") + kind.type), dataLines + static_cast<int>(c.reject.size())) << what;
      }
      EXPECT_FALSE(BtlEngine()->open) << what;
      m_Sim.Stop();
    }
  }
}

// No OS file is written here. The simulator runs all the same, so zero received lines show that
// the run stopped before talking to it.
TEST_F(TransferOSBTLRun, AMissingFileIsReported) {
  StartSim(TBtlSimConfig());
  TRunOutcome o = RunLine("\"COM7\", \"115200\", \"0\", \"0\", \"0\"");
  EXPECT_NE(o.exitCode, 0);
  EXPECT_TRUE(Has(o, "Datei nicht gefunden"));
  EXPECT_EQ(m_Sim.LinesReceived(), 0);
}

// Shared by the test and its hook. The simulator belongs to the fixture; stopped keeps the hook
// from aborting twice and tells the test that the stop really took place.
struct TDownloadStopState {
  CBtlSimulator* sim;
  bool stopped = false;
};

// Called repeatedly during the run with the run dialog as an untyped pointer. It returns at once
// while the dialog has no manager, then recounts the trace until five S214 lines show that the
// download is under way.
void StopDuringDownload(void* dlgPtr, void* data) {
  auto* state = static_cast<TDownloadStopState*>(data);
  auto* dlg = static_cast<CRunDlg*>(dlgPtr);
  if (state->stopped || !dlg->m_Manager) return;
  int dataLines = 0;
  for (const auto& t : state->sim->Trace()) dataLines += t.find(" S214") != std::string::npos;
  if (dataLines >= 5) {
    state->stopped = true;
    dlg->m_Manager->Abort();
  }
}

TEST_F(TransferOSBTLRun, AStopDuringTheDownloadEndsTheRunAndGivesThePortBack) {
  TBtlSimConfig c;
  // Slows the loader so that the stop falls well inside the 200 data records written below.
  c.delayMs = 20;
  StartSim(c);
  btltest::WriteFileText(m_Temp.File("os.s2"), btltest::MakeOsFile(btltest::RandomBytes(16 * 200)));
  TDownloadStopState state{&m_Sim};
  TRunOutcome o = RunLine("\"COM7\", \"115200\", \"0\", \"0\", \"0\"", &StopDuringDownload, &state);
  EXPECT_TRUE(state.stopped);
  EXPECT_EQ(o.exitCode, 28331);
  // A stop by the user has its own exit code and must not be reported as a transfer error.
  EXPECT_FALSE(Has(o, "ÜBERTRAGUNGSFEHLER"));
  EXPECT_TRUE(m_Sim.Image().empty());
  EXPECT_FALSE(BtlEngine()->open);
  // Share mode 0 asks for the port exclusively, which fails as long as the engine still holds a
  // handle to it.
  HANDLE port = CreateFile("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

}  // namespace
