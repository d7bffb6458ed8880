// Module, task and variable objects: the download block, uploads, deletes and versions, and the
// links of tasks and variables, against a recording library and the simulated controllers.
#include <fstream>
#include "controller/controllerconnection.h"
#include "controller/moduletransfer.h"
#include "tests/controller/fakeqapcom.h"
#include "tests/controller/sim_connect.h"
#include "tests/outside/qapsim_fixture.h"
#include "tests/support/testfolder.h"

namespace test_moduletransfer {

using namespace simtest;

namespace {

// Checks the module, task and variable objects on two levels. WriteFile and Header support the
// TransferFormTest tests, which hand module files to CModuleTransfer and compare the recorded
// calls byte by byte. TransferSimTest first connects to a simulated CPU and then takes one module
// through download, list, version, upload and delete. There a request only starts the work: its
// answer is posted under an id and has to be fetched with the library call that fits the request.
std::string WriteFile(const std::string& dir, const std::string& name, const std::vector<BYTE>& bytes) {
  std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A download block is a text header, one zero byte and then the module file. This returns the text
// before the first zero, or the whole block if it has none.
std::string Header(const std::vector<BYTE>& block) {
  auto nul = std::find(block.begin(), block.end(), 0);
  return std::string(block.begin(), nul);
}

class TransferFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = MakeModuleFile("MODX", 1, 3, 4, 100);
    path_ = WriteFile(dir_, "modx.qv", file_);
    // No connection is built here, so the line name that goes into the CPU object path is set by
    // hand.
    g_CurrentLineName = "LINE_QAP_TRANSFER_1";
    xfer_.SetOwnerWindow(Wnd(1));
    // Stands for the CPU link; downloads are sent over it, as the check for 77 shows.
    xfer_.SetLinkId(77);
  }
  testsupport::TestFolder folder_{"qapt-qapxfer"};
  std::string dir_ = folder_.Host(), path_;
  std::vector<BYTE> file_;
  FakeBinding b_;
  CModuleTransfer xfer_;
};

}  // namespace

TEST_F(TransferFormTest, DownloadBlock) {
  // Kinds 0, 1, 4, 5 and 6 have a name in the header; 7 has none and leaves LD= empty, yet the
  // download is still sent. Modes 1 and 2 give Copy and OneCycle, while 0 and the out-of-range 9
  // and -1 give Overload. A non-empty extra text is put in quotes in front.
  struct Case {
    const char* extra;
    int kind;
    int mode;
    const char* header;
  } cases[] = {
      {"", 1, 2, "LD=SysRam IM=OneCycle"},
      {"ABC", 0, 1, "\"ABC\" LD=Ram IM=Copy"},
      {"", 6, 0, "LD=DRam IM=Overload"},
      {"", 5, 9, "LD=MemCard IM=Overload"},
      {"", 7, 1, "LD= IM=Copy"},
      {"", 4, -1, "LD=FixRam IM=Overload"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(xfer_.RequestDownloadModule(path_.c_str(), c.extra, c.kind, "", c.mode), 0u);
    const FakeCall* w = b_.fake.Last(22);
    EXPECT_EQ(w->link, 77u);
    EXPECT_EQ(w->access, 27u);
    EXPECT_EQ(w->id, 120);
    EXPECT_EQ(Header(w->data), c.header);
    size_t h = std::strlen(c.header);
    // For the second case the header has 20 characters, so the file starts at offset 21, after the
    // zero.
    ASSERT_EQ(w->data.size(), h + 1 + file_.size());
    EXPECT_EQ(std::vector<BYTE>(w->data.begin() + static_cast<long>(h) + 1, w->data.end()), file_);
  }
}

TEST_F(TransferFormTest, DownloadThatCannotReadItsFileSendsNothing) {
  struct Case {
    std::string file;
    const char* newName;
  } cases[] = {
      {dir_ + "/missing.qv", ""},
      {dir_ + "/missing.qv", "NEWNAME"},
      {"", ""},
      {path_, "../../etc/x"},      // not a module name: nothing renamed, nothing written anywhere
      {path_, "ABCDEFGHIJKLM"},    // longer than a module name holds
  };
  for (const auto& c : cases) {
    EXPECT_NE(xfer_.RequestDownloadModule(c.file.c_str(), "", 0, c.newName, 1), 0u) << c.file << " " << c.newName;
  }
  EXPECT_EQ(b_.fake.Count(22), 0);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) entries += e.exists();
  // The one entry is modx.qv from SetUp; a renamed copy written beside it would make two.
  EXPECT_EQ(entries, 1) << "no copy was left next to the file";
}

TEST_F(TransferFormTest, RenamedDownloadSendsTheRenamedModule) {
  ASSERT_EQ(xfer_.RequestDownloadModule(path_.c_str(), "", 0, "NEWNAME", 1), 0u);
  const FakeCall* w = b_.fake.Last(22);
  std::string header = Header(w->data);
  std::vector<BYTE> body(w->data.begin() + static_cast<long>(header.size()) + 1, w->data.end());
  CQVFile sent;
  ASSERT_EQ(sent.Parse(body.data(), static_cast<DWORD>(body.size())), 0);
  EXPECT_STREQ(sent.GetName(), "NEWNAME");
  CQVFile original;
  ASSERT_EQ(original.Load(path_.c_str()), 0);
  EXPECT_STREQ(original.GetName(), "MODX") << "the user's file is untouched";
}

// A download of the bytes read at the check sends the block a download of the file sends, and
// does not read the file again; the check gives the reader's codes.
TEST_F(TransferFormTest, DownloadOfTheCheckedImage) {
  struct Case {
    const char* extra;
    int kind;
    const char* newName;
    int mode;
  } cases[] = {
      {"", 0, "", 0},
      {"ABC", 3, "", 1},
      {"", 6, "NEWNAME", 2},
  };
  // Holds the blocks of the downloads from the file, by case index, for the comparison after the
  // file is gone.
  std::vector<std::vector<BYTE>> fromFile;
  for (const auto& c : cases) {
    ASSERT_EQ(xfer_.RequestDownloadModule(path_.c_str(), c.extra, c.kind, c.newName, c.mode), 0u);
    fromFile.push_back(b_.fake.Last(22)->data);
  }
  CByteArray image;
  ASSERT_EQ(ReadCheckedModuleFile(path_.c_str(), image), 0);
  ASSERT_EQ(std::vector<BYTE>(image.GetData(), image.GetData() + image.GetSize()), file_);
  // From here a second read of the file would fail, so equal blocks can only come from the image.
  std::filesystem::remove(path_);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(xfer_.RequestDownloadModuleImage(image, c.extra, c.kind, c.newName, c.mode), 0u) << i;
    EXPECT_EQ(b_.fake.Last(22)->id, 120);
    EXPECT_EQ(b_.fake.Last(22)->data, fromFile[i]) << i;
  }
  const int sent = b_.fake.Count(22);
  EXPECT_NE(xfer_.RequestDownloadModuleImage(image, "", 0, "ABCDEFGHIJKLM", 1), 0u) << "a name that does not pack";
  EXPECT_EQ(b_.fake.Count(22), sent);

  std::vector<BYTE> notModule = file_;
  notModule[0] = 0;
  const std::string bad = WriteFile(dir_, "bad.qv", notModule);
  for (const std::string& f : {bad, dir_ + "/missing.qv"}) {
    CQVFile reader;
    const WORD expected = reader.Load(f.c_str());
    EXPECT_NE(expected, 0);
    EXPECT_EQ(ReadCheckedModuleFile(f.c_str(), image), expected) << f;
    // The image still holds the good module from above when the first bad file is read, so a
    // failure has to empty it.
    EXPECT_EQ(image.GetSize(), 0) << f;
  }
}

TEST_F(TransferFormTest, UploadBackupDeleteVersionForms) {
  std::string cpu = "@/Qap/LINE_QAP_TRANSFER_1/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER";
  ASSERT_EQ(xfer_.RequestUploadModule("MODX", "C:\\up.qv", "", "OTHER"), 0u);
  const FakeCall* create = b_.fake.Last(6);
  EXPECT_EQ(create->path, cpu + "/TASK OT=Module");
  EXPECT_EQ(create->descriptor, "CD=MODX");
  EXPECT_EQ(create->linkDescriptor, "EV=ep");
  EXPECT_EQ(create->id, 108);
  // An empty argument is sent as two zero bytes; AB further down goes out as its two characters
  // without a terminator.
  EXPECT_EQ(b_.fake.Last(26)->data, (std::vector<BYTE>{0, 0}));
  EXPECT_EQ(b_.fake.Last(26)->id, 121);
  EXPECT_EQ(b_.fake.Last(26)->link, xfer_.GetLinkId());
  EXPECT_EQ(xfer_.GetUploadFile(), "C:\\up.qv");
  EXPECT_EQ(xfer_.GetNewModuleName(), "OTHER");
  ASSERT_EQ(xfer_.RequestUploadModule("MODX", "C:\\up.qv", "AB", ""), 0u);
  EXPECT_EQ(b_.fake.Last(26)->data, (std::vector<BYTE>{'A', 'B'}));
  ASSERT_EQ(xfer_.RequestBackupModule("MODX", "C:\\b.qv"), 0u);
  EXPECT_EQ(b_.fake.Last(26)->id, 122);
  EXPECT_EQ(b_.fake.Last(26)->data, (std::vector<BYTE>{0, 0}));
  ASSERT_EQ(xfer_.RequestDeleteModule("MODX"), 0u);
  // Deleting addresses the module by its name in the path and quotes it in the descriptor, where
  // the upload uses the fixed /TASK OT=Module and no quotes.
  EXPECT_EQ(b_.fake.Last(6)->path, cpu + "/MODX");
  EXPECT_EQ(b_.fake.Last(6)->descriptor, "CD=\"MODX\"");
  EXPECT_EQ(b_.fake.Last(22)->access, 280u);
  EXPECT_TRUE(b_.fake.Last(22)->data.empty());
  EXPECT_EQ(b_.fake.Last(22)->id, 123);
  ASSERT_EQ(xfer_.RequestUnlink(), 0u);
  EXPECT_EQ(b_.fake.Last(16)->id, 125);
  ASSERT_EQ(xfer_.RequestModuleVersion("MODX"), 0u);
  EXPECT_EQ(b_.fake.Last(19)->access, 2u);
  EXPECT_EQ(b_.fake.Last(19)->id, 136);
  // A failed create sends no request.
  b_.fake.results[6] = 4813;
  // Sums the calls that would follow a creation, 26, 19 and 22, so one comparison covers upload,
  // version and delete.
  int reads = b_.fake.Count(26) + b_.fake.Count(19) + b_.fake.Count(22);
  EXPECT_EQ(xfer_.RequestUploadModule("NONE", "C:\\u.qv", "", ""), 4813u);
  EXPECT_EQ(xfer_.RequestDeleteModule("NONE"), 4813u);
  EXPECT_EQ(xfer_.RequestModuleVersion("NONE"), 4813u);
  EXPECT_EQ(b_.fake.Count(26) + b_.fake.Count(19) + b_.fake.Count(22), reads);
}

class TransferSimTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // A failed ASSERT inside the helper only leaves the helper; the macro makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulatedCpu(lib_, capture_, conn_));
    xfer_.SetOwnerWindow(Wnd(3));
  }
  CControllerConnection conn_;
  CModuleTransfer xfer_;
};

TEST_F(TransferSimTest, DownloadListUploadVersionDelete) {
  auto file = MakeModuleFile("APP1", 1, 2, 7, 300);
  std::string path = WriteFile(dir_, "app1.qv", file);
  // A download goes to the CPU itself, so it needs the CPU's link id. The later requests name a
  // module and create their own object.
  xfer_.SetLinkId(conn_.GetCpuLinkId());
  ASSERT_EQ(xfer_.RequestDownloadModule(path.c_str(), "", QAP_LOAD_ROM, "APP2", QAP_INSTALL_COPY), 0u);
  Posted p;
  ASSERT_TRUE(capture_.NextWithId(QAPID_DOWNLOAD, p));
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  ASSERT_EQ(conn_.RequestModuleListForCheck(), 0u);
  std::vector<BYTE> d;
  ASSERT_EQ(Collect(QAPID_MODULE_LIST_CHECK, d), 0u);
  ASSERT_GE(d.size(), sizeof(TModuleListEntry));
  TModuleListEntry e;
  std::memcpy(&e, d.data(), sizeof e);
  EXPECT_EQ(EntryName(e.szName), "APP2");
  EXPECT_EQ(e.byVersion1, 2);
  EXPECT_EQ(e.byVersion2, 7);
  EXPECT_EQ(e.dwMemoryType, 2u);
  EXPECT_EQ(e.dwModuleType, 1u);
  ASSERT_EQ(xfer_.RequestModuleVersion("APP2"), 0u);
  ASSERT_EQ(Collect(QAPID_MODULE_VERSION, d), 0u);
  // Versions 2 and 7 become 2.007: the second part is padded to three digits.
  EXPECT_STREQ(reinterpret_cast<char*>(d.data()), "2.007");
  ASSERT_EQ(xfer_.RequestUploadModule("APP2", "C:\\x.qv", "", ""), 0u);
  ASSERT_EQ(Collect(QAPID_UPLOAD, d), 0u);
  CQVFile up;
  ASSERT_EQ(up.Parse(d.data(), static_cast<DWORD>(d.size())), 0);
  EXPECT_STREQ(up.GetName(), "APP2");
  // No module of this name is on the CPU, so creating its object fails and no upload is requested.
  EXPECT_EQ(xfer_.RequestUploadModule("NOPE", "C:\\x.qv", "", ""), QAP_E_IDENTIFICATION);
  ASSERT_EQ(xfer_.RequestDeleteModule("APP2"), 0u);
  ASSERT_TRUE(capture_.NextWithId(QAPID_DELETE_MODULE, p));
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  ASSERT_EQ(xfer_.RequestUnlink(), 0u);
  ASSERT_TRUE(capture_.NextWithId(QAPID_MODULE_UNLINKED, p));
  // An unlink has its own collecting call, unlike the delete before it, which ends with
  // WriteAnswer.
  EXPECT_EQ(lib_->UnlinkAnswer(p.handle), 0u);
  EXPECT_EQ(QapSim::GetModuleCount(QapSim::kDefaultStation), 0);
}

TEST_F(TransferSimTest, TaskAndVariableLinks) {
  struct TaskCase {
    const char* name;
    DWORD rc;
  } tasks[] = {{"MAINTASK", 0}, {"NOSUCH", QAP_E_IDENTIFICATION}};
  for (const auto& t : tasks) {
    CTaskLink task;
    task.SetOwnerWindow(Wnd(3));
    task.SetTaskName(t.name);
    EXPECT_EQ(task.Create(), t.rc) << t.name;
    // A failed creation must leave the link id at 0.
    EXPECT_EQ(task.GetLinkId() != 0, t.rc == 0);
    if (t.rc == 0) {
      EXPECT_EQ(task.Unlink(), 0u);
    }
  }
  struct VarCase {
    const char* name;
    const char* task;
    DWORD rc;
    const char* full;
  } vars[] = {{"counter", "MAINTASK", 0, "MAINTASK\\counter"},
              {"gTemp", "", 0, "gTemp"},
              {"x.b.c", "MAINTASK", 0, "MAINTASK\\x.b.c"},
              {"nothing", "MAINTASK", QAP_E_IDENTIFICATION, "MAINTASK\\nothing"},
              {"counter", "", QAP_E_IDENTIFICATION, "counter"}};
  for (const auto& v : vars) {
    CVariableLink var;
    var.SetOwnerWindow(Wnd(3));
    EXPECT_EQ(var.Create(v.name, v.task), v.rc) << v.name;
    // The full name is task, backslash, name, or the name alone if no task is given. It is set
    // even if the creation fails, as for the variable "nothing". The last case looks for counter
    // without its task and doesn't find it.
    EXPECT_EQ(var.GetFullName(), v.full);
    if (v.rc) continue;
    ASSERT_EQ(var.RequestRead(), 0u);
    std::vector<BYTE> d;
    EXPECT_EQ(Collect(QAPID_VARIABLE_READ, d), 0u);
    EXPECT_FALSE(d.empty());
    ASSERT_EQ(var.RequestUnlink(), 0u);
    Posted p;
    ASSERT_TRUE(capture_.NextWithId(QAPID_VARIABLE_UNLINKED, p));
    EXPECT_EQ(lib_->UnlinkAnswer(p.handle), 0u);
  }
}

}  // namespace test_moduletransfer
