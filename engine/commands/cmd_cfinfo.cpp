// The CompactFlash commands on the controller's own card: CFInfo (services 13 and 10, answers
// 145 and 146), CFCreatePart (service 11, answer 148) and CFFormatPart (service 12, answer 147).
// Every reply is outside input: its payload and names are read within what it holds.
#include <cstring>

#include "engine/commands/cfanswers.h"
#include "engine/commands/ctrlstate.h"
#include "engine/parse/keywords.h"
#include "engine/run/qaperrors.h"
#include "platform/byteorder.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"
#include "resources/str_shared.h"

using namespace XclControl;

namespace {

const WORD kServiceGroup = 0xFE03;
const BYTE kSubCode = 3;
const DWORD kServiceBlock = 73;
const size_t kMostReplyBytes = 259;
// A controller that always answers "more" must not keep a line open for ever.
const size_t kMostPartitions = 64;

// CFInfo: the controller card's partitions collected from the records of service 10.
struct TCFInfoState {
  std::vector<TCFPartitionRecord> partitions;
};

// Megabytes of sectors: bytes per sector x sectors / 2^20 in single precision, "%f" cut three
// places after the point.
CString MegabyteText(DWORD bytesPerSector, DWORD sectors) {
  const float mb = static_cast<float>(static_cast<double>(bytesPerSector) * sectors * (1.0 / 1048576.0));
  CString s;
  s.Format("%f", static_cast<double>(mb));
  const int dot = s.Find('.');
  return dot >= 0 ? s.Left(dot + 4) : s;
}

DWORD SendService(IXclStep& m, BYTE function, const BYTE* block, LPARAM id) {
  XclControl::Expect(m, id);
  return XclControl::State(m).connection.RequestServiceFunction(
      kServiceGroup, function, kSubCode, block, kServiceBlock, m.NotifyWindow(), WM_QAPRESPONSE, id);
}

void CopyName(BYTE* to, const char* from) {
  const size_t n = strnlen(from, 12);
  std::memcpy(to, from, n < 12 ? n : 12);
}

}  // namespace

std::vector<BYTE> CFServicePayload(const BYTE* reply, size_t length) {
  std::vector<BYTE> payload;
  if (!reply || length < 4) return payload;
  const size_t used = length < kMostReplyBytes ? length : kMostReplyBytes;
  size_t n = reply[3];
  if (n > used - 4) n = used - 4;
  payload.assign(reply + 4, reply + 4 + n);
  return payload;
}

TCFPartitionRecord CFRecordOfPayload(const std::vector<BYTE>& payload) {
  TCFPartitionRecord r{};
  if (!payload.empty()) std::memcpy(&r, payload.data(), payload.size() < sizeof r ? payload.size() : sizeof r);
  return r;
}

void FormatCFPartitionList(const std::vector<TCFPartitionRecord>& records, CStringArray& lines) {
  CStringArray written;
  CString line;
  for (size_t i = 0; i < records.size(); ++i) {
    const TCFPartitionRecord& rec = records[i];
    const CString device = rec.Device();
    bool known = false;
    for (const CString& w : written) known |= w == device;
    if (!known) {
      written.Add(device);
      line.Format("Device: %s", ShownName(device).GetString());
      lines.Add(line);
      line.Format("Size: %s MB", MegabyteText(rec.bytesPerSector.Get(), rec.deviceSectors.Get()).GetString());
      lines.Add(line);
      line.Format("Number Of Partitions: %d", static_cast<int>(records.size()));
      lines.Add(line);
      lines.Add("");
    }
    line.Format("Partition %c:", static_cast<char>('C' + (i < 23 ? i : 23)));
    lines.Add(line);
    line.Format("Label: %s", ShownName(rec.Label()).GetString());
    lines.Add(line);
    line.Format("Size: %s MB", MegabyteText(rec.bytesPerSector.Get(), rec.partitionSectors.Get()).GetString());
    lines.Add(line);
    line.Format("Free: %s MB", MegabyteText(rec.bytesPerSector.Get(), rec.freeSectors.Get()).GetString());
    lines.Add(line);
    lines.Add("");
  }
}

void BuildCFCreatePartBlock(const TCFCreatePartParams& p, BYTE block[73]) {
  std::memset(block, 0, 73);
  CopyName(block, p.device);
  const int count = p.count < 1 ? 1 : p.count > 4 ? 4 : p.count;
  block[12] = static_cast<BYTE>(count);
  // Partitions 2 to n carry their sizes at 13, 17 and 21; the first one takes the rest of the device.
  for (int i = 1; i < count; ++i) PutLE32(block + 13 + 4 * (i - 1), static_cast<uint32_t>(p.sizes[i]));
  for (int i = 0; i < count; ++i) CopyName(block + 25 + 12 * i, p.labels[i]);
}

namespace {

int RunCFInfo(IXclStep& m, int* commCode) {
  m.SetResult("OK");
  Expect(m, QAPID_CF_INFO);
  const DWORD r = State(m).connection.RequestCfInfo();
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

int RunCFCreatePart(IXclStep& m, const TXclRecord& rec, int* commCode) {
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  const TCFCreatePartParams* p = std::get_if<TCFCreatePartParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  // Each size is a percentage of the device, 1 to 100, and together they are at most 100: any
  // other line would leave the card with a layout it does not name, so nothing is sent.
  int sum = 0;
  for (int i = 0; i < p->count; ++i) {
    if (p->sizes[i] >= 1 && p->sizes[i] <= 100) {
      sum += p->sizes[i];
      continue;
    }
    CString partition, size, text;
    partition.Format("%d", i + 1);
    size.Format("%d", static_cast<int>(p->sizes[i]));
    AfxFormatString2(text, IDS_CF_PART_PERCENT_RANGE, partition, size);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  if (sum > 100) {
    CString text;
    text.LoadString(IDS_CF_PERCENT_ABOVE_100);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  BYTE block[kServiceBlock];
  BuildCFCreatePartBlock(*p, block);
  const DWORD r = SendService(m, 11, block, QAPID_SERVICE_11);
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

int RunCFFormatPart(IXclStep& m, const TXclRecord& rec, int* commCode) {
  m.SetResult("OK");
  TCFFormatPartParams none{};
  const TCFFormatPartParams* found = std::get_if<TCFFormatPartParams>(&rec);
  const TCFFormatPartParams& p = found ? *found : none;
  // A label the controller's field cannot hold is never dropped for an empty one: the line fails
  // before anything is sent.
  if (const CString label = CFFormatPartOverlongLabel(m.Line()); !label.IsEmpty()) {
    CString most, text;
    most.Format("%d", static_cast<int>(sizeof p.label) - 1);
    AfxFormatString2(text, IDS_CF_PART_LABEL_TOO_LONG, ShownName(label), most);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  BYTE block[kServiceBlock] = {};
  CopyName(block, p.label);
  block[12] = static_cast<BYTE>(p.driveLetter[0]);
  const DWORD r = SendService(m, 12, block, QAPID_SERVICE_12);
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

void OnCFServiceAnswer(IXclStep& m, DWORD handle, LPARAM id, BOOL current) {
  std::vector<BYTE> reply;
  const DWORD r = ReadAnswer(handle, reply, 4096);
  if (!current) return;
  if (r != 0) {
    m.ReportQapError(static_cast<int>(r));
    EndStep(m);
    return;
  }
  const std::vector<BYTE> payload = CFServicePayload(reply.data(), reply.size());
  TCFInfoState& cf = FamilyStateOf<TCFInfoState>(m);
  CString text;
  switch (id) {
    case QAPID_CF_INFO:
      if (payload.size() > 4 && (payload[4] & 1)) {
        cf.partitions.clear();
        BYTE block[kServiceBlock] = {1};
        const DWORD s = SendService(m, 10, block, QAPID_SERVICE_10);
        if (s == 0) return;
        m.ReportQapError(static_cast<int>(s));
      } else {
        text.LoadString(IDS_CF_SERVICE_UNSUPPORTED);
        m.ReportFailure(text, 0);
      }
      break;
    case QAPID_SERVICE_10: {
      const TCFPartitionRecord rec = CFRecordOfPayload(payload);
      if (rec.IsValid() && cf.partitions.size() < kMostPartitions) cf.partitions.push_back(rec);
      if (rec.status.Get() == 0 && rec.HasMore() && cf.partitions.size() < kMostPartitions) {
        BYTE block[kServiceBlock] = {2};
        const DWORD s = SendService(m, 10, block, QAPID_SERVICE_10);
        if (s == 0) return;
        m.ReportQapError(static_cast<int>(s));
        break;
      }
      CStringArray lines;
      FormatCFPartitionList(cf.partitions, lines);
      for (const CString& line : lines) m.WriteOutput(line);
      m.WriteLineSucceeded();
      break;
    }
    case QAPID_SERVICE_11:
    case QAPID_SERVICE_12: {
      const TCFPartitionRecord rec = CFRecordOfPayload(payload);
      if (payload.size() >= 2 && rec.status.Get() == 0) {
        m.WriteLineSucceeded();
      } else {
        text.LoadString(id == QAPID_SERVICE_11 ? IDS_CF_NOT_IN_BOOT_MODE : IDS_CF_NO_SUCH_PARTITION);
        m.ReportFailure(text, 0);
      }
      break;
    }
    default:
      break;
  }
  EndStep(m);
}

}  // namespace

void RegisterCFInfoFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_CF_INFO, [](IXclStep& m, int, const TXclRecord&, int* c) { return RunCFInfo(m, c); }},
      // CFCreatePart sets its result and the list flag before its line's syntax counts;
      // CFFormatPart sends what its line gives, whatever its syntax.
      {XCLK_CF_CREATE_PART, [](IXclStep& m, int, const TXclRecord& rec, int* c) { return RunCFCreatePart(m, rec, c); },
       XCL_LINE_PARSED_LATE},
      {XCLK_CF_FORMAT_PART, [](IXclStep& m, int, const TXclRecord& rec, int* c) { return RunCFFormatPart(m, rec, c); },
       XCL_LINE_PARSED_LOOSE},
  };
  auto answer = [](IXclStep& m, DWORD handle, LPARAM id, BOOL current) { OnCFServiceAnswer(m, handle, id, current); };
  static const TXclAnswer answers[] = {{QAPID_CF_INFO, answer},
                                       {QAPID_SERVICE_10, answer},
                                       {QAPID_SERVICE_11, answer},
                                       {QAPID_SERVICE_12, answer}};
  RegisterXclFamily({"cfinfo", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
