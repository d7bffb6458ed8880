// The step services the interpreter gives its command handlers beyond its own members (IXclStep):
// the run's timers, its windows as the handlers need them, and the families' states.
#include "engine/run/custommodedlg.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/win/controls.h"

int CILManager::CommandProgressPosition() const {
  return m_CommandProgress && m_CommandProgress->IsWindow() ? m_CommandProgress->GetPos() : 0;
}

BOOL CILManager::StartTimer(UINT_PTR id, UINT periodMs) {
  return ::SetTimer(m_NotifyWnd, id, periodMs, &CILManager::TimerProc) != 0;
}

void CILManager::StopTimer(UINT_PTR id) { ::KillTimer(m_NotifyWnd, id); }

void CILManager::CloseRunWindow() {
  if (!IsUserMode() && m_RunDlg) m_RunDlg->CloseRun(1);
}

CWnd* CILManager::DialogOwner() const {
  return m_CustomModeWnd ? m_CustomModeWnd : static_cast<CWnd*>(m_RunDlg);
}

void CILManager::ShowUserModeStatus(BOOL online, const CString& connection, const CString& controller) {
  if (m_CustomModeDlg && m_CustomModeDlg->IsWindow()) m_CustomModeDlg->SetOnline(online);
  if (m_ConnectionStatus && m_ConnectionStatus->IsWindow()) m_ConnectionStatus->SetWindowText(connection);
  if (m_PlcInfo && m_PlcInfo->IsWindow()) m_PlcInfo->SetWindowText(controller);
}

void* CILManager::FamilyState(const void* tag, TMakeState make, TDestroyState destroy) {
  std::lock_guard<std::mutex> lock(m_FamilyStatesMutex);
  auto it = m_FamilyStates.find(tag);
  if (it != m_FamilyStates.end()) return it->second.object;
  if (!make) return nullptr;
  TFamilyStateSlot& slot = m_FamilyStates[tag];
  slot.object = make();
  slot.destroy = destroy;
  return slot.object;
}

void CILManager::DestroyFamilyStates() {
  std::map<const void*, TFamilyStateSlot> states;
  {
    std::lock_guard<std::mutex> lock(m_FamilyStatesMutex);
    states.swap(m_FamilyStates);
  }
  for (auto& [tag, slot] : states)
    if (slot.destroy) slot.destroy(slot.object);
}

// ---- CompactFlash, deployment and variable families ----------------------------------------------

const std::atomic<int>& CILManager::AbortFlag() const { return m_Abort; }
