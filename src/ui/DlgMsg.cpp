// CDlgMsg: the window created on its backend, the title's colours, the pause before the window closes.
#include "ui/DlgMsg.h"

#include "platform/Clock.h"
#include "platform/LifecycleTrace.h"
#include "platform/MessageLoop.h"
#include "ui/ActivityLog.h"
#include "ui/WindowBackends.h"

CDlgMsg::CDlgMsg() : m_bAcknowledged(0) {
  m_btnOk.m_strText = kButtonTemplateText;
  m_stcVersion.m_strText = kVersionTemplateText;
  Platform::TraceLifecycle("construct CDlgMsg");
}

CDlgMsg::~CDlgMsg() {
  DestroyWindow();
  Platform::TraceLifecycle("destroy CDlgMsg");
}

void CDlgMsg::SetBackendFactoryForTesting(std::unique_ptr<IWindowBackend> (*factory)()) {
  m_pfnFactory = factory;
}

bool CDlgMsg::Create() {
  if (m_pBackend) DestroyWindow();
  std::unique_ptr<IWindowBackend> backend = m_pfnFactory ? m_pfnFactory() : CreateWindowBackend();
  if (!backend) return false;

  // Bind the controls in template order of data exchange: 1001, 1000, 1003, 1004.
  m_stcTitle.m_strText = kTitleTemplateText;
  m_btnOk.m_strText = kButtonTemplateText;
  m_btnOk.m_bVisible = false;
  m_stcVersion.m_strText = kVersionTemplateText;
  if (!backend->Create(this, m_stcTitle.Appearance(), m_stcVersion.m_strText.c_str())) return false;

  m_pBackend = std::move(backend);
  m_lstStatus.Attach(m_pBackend.get());
  m_stcTitle.Attach(m_pBackend.get(), kTitleTemplateText);
  // Initialisation: the version label shows the release.
  m_stcVersion.m_strText = kVersionText;
  m_pBackend->SetVersionText(kVersionText);
  return true;
}

int32_t CDlgMsg::DestroyWindow() {
  if (!m_pBackend) return 0;
  m_lstStatus.Detach();
  m_stcTitle.Detach();
  // The job's log file stays open only as long as its window.
  CloseJobLog();
  const bool destroyed = m_pBackend->Destroy();
  m_pBackend.reset();
  return destroyed ? 1 : 0;
}

void CDlgMsg::SetTitleText(std::string_view text) { m_stcTitle.SetWindowText(text); }

void CDlgMsg::SetTitleColor(COLORREF color) {
  if (color == m_stcTitle.m_crBack) return;
  m_stcTitle.m_crBack = color;
  m_stcTitle.Invalidate();
}

void CDlgMsg::SetTitleTextColor(COLORREF color) {
  m_stcTitle.m_crText = color;
  m_stcTitle.Invalidate();
}

void CDlgMsg::RepaintTitle() { m_stcTitle.UpdateWindow(); }

int32_t CDlgMsg::CloseAfterPause(int32_t bSucceeded) {
  // The pause lets someone read the result; where nothing is drawn (no
  // window, the headless backend, a dialog the desktop refused) it would only
  // hold the host up, so the window closes at once.
  if (!IsDrawnOnScreen()) return DestroyWindow();
  // The pause serves the thread's messages, as every wait of the library
  // does: the host's windows stay alive, and this window is painted and
  // takes its button's click.
  const bool bSystemClock = &Platform::Clock() == &Platform::SystemClock();
  const uint32_t start = Platform::GetTickCount32();
  const uint32_t pause = bSucceeded ? kPauseAfterSuccessMs : kPauseAfterFailureMs;
  m_bInPause = true;
  m_bPauseCut = false;
  for (;;) {
    const bool bDispatched = Platform::DispatchPendingMessages();
    const uint32_t elapsed = Platform::GetTickCount32() - start;
    if (m_bAcknowledged || m_bPauseCut || elapsed >= pause) break;
    if (bDispatched) continue;
    if (bSystemClock) {
      // Asleep in the message queue until a message comes or the time is up.
      Platform::WaitForMessages(pause - elapsed);
    } else {
      // A test's clock moves only when it is asked to sleep.
      Platform::SleepMs(kPauseStepMs);
    }
  }
  m_bInPause = false;
  return DestroyWindow();
}

void CDlgMsg::MessageBox(const char* pszText) {
  std::unique_ptr<IWindowBackend> backend = CreateWindowBackend();
  if (backend) backend->ShowMessageBox(pszText);
}
