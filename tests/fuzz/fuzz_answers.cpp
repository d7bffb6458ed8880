// fuzz-libs: engine
// The interpreter's answer handler reading controller replies: module and Diagnose lists, PLC
// status, CPU type, versions, memory blocks, date and time, CPU events, the memory-area list.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "controller/qapcomlib.h"
#include "engine/run/ilmanager.h"
#include "engine/commands/commands.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "tests/controller/fakeqapcom.h"

namespace {

// Stands in for the controller library: one input's reply, info block and result code are set here
// before the answer handler runs, and the overrides hand them out.
class ReplyQapCom : public FakeQapCom {
public:
  std::vector<BYTE> reply;
  std::vector<BYTE> info = std::vector<BYTE>(20, 0);
  DWORD result = 0;
  // Succeeds even when result is set, so a failure shows only in the calls that return result. The
  // length told is the reply's full size.
  DWORD AnswerInfo(DWORD, DWORD* word, DWORD* len, void* block, DWORD blockLen) override {
    if (word) *word = 0;
    if (len) *len = static_cast<DWORD>(reply.size());
    if (block) std::memcpy(block, info.data(), blockLen < 20 ? blockLen : 20);
    return 0;
  }
  // Copies the smaller of the two sizes; buffer bytes past a short reply stay as the caller left
  // them.
  DWORD AnswerData(DWORD, void* buf, DWORD len) override {
    if (buf) std::memcpy(buf, reply.data(), len < reply.size() ? len : reply.size());
    return result;
  }
  DWORD WriteAnswer(DWORD) override { return result; }
  DWORD UnlinkAnswer(DWORD) override { return result; }
  // Nothing is recorded: a long input must not grow the call list.
  DWORD ReadRequest(DWORD, DWORD, HWND, UINT, LPARAM) override { return 0; }
};

// The first input byte picks modulo the 17 entries, so 20 gives index 3, QAPID_STATUS. Reordering
// changes what saved inputs exercise.
const LPARAM kIds[] = {QAPID_CPU_EVENT,   QAPID_MODULE_EVENT, QAPID_CPU_TYPE,     QAPID_STATUS,
                       QAPID_MEMORY_INFO, QAPID_DATE_TIME,    QAPID_SSW_VERSION,  QAPID_MODULE_LIST,
                       QAPID_MODULE_LIST_CHECK, QAPID_TASK_LIST, QAPID_DIAGNOSE_LIST, QAPID_DIAGNOSE_LIST_DELETE,
                       QAPID_DOWNLOAD,    QAPID_COLDSTART,    QAPID_MODULE_UNLINKED, 134,
                       QAPID_MEMORY_AREAS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, as its address is registered only once and later inputs still use it.
  static ReplyQapCom lib;
  static bool ready = false;
  if (!ready) {
    ready = true;
    SetQapComLibrary(&lib);
    RegisterXclCommands();
    EngineSetOptions(FALSE, FALSE, TRUE);
  }
  if (size < 2) return 0;
  CILManager m;
  LPARAM id = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
  std::memset(lib.info.data(), 0, 20);
  // Bits of the second byte: 6, for example, leaves this 0, sets info[8] to 0x80 and result to
  // 4808.
  lib.info[4] = data[1] & 1;                  // event kind
  lib.info[8] = (data[1] & 2) ? 0x80 : 0;      // progress sub-kind
  lib.result = (data[1] & 4) ? 4808 : 0;
  // A two-byte input gives an empty reply.
  lib.reply.assign(data + 2, data + size);
  TControllerState& s = XclControl::State(m);
  s.stepSerial = 1;
  // The same id is expected and then answered.
  XclControl::Expect(m, id);
  m.ResetStepDone();
  m.OnQapResponse(7, id);
  return 0;
}
