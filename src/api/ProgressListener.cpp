// SetProgressListener: the host hears how far a message being sent or
// received has got. The dialogues report into g_transferProgress, which
// paces the calls; this forwards them to the host's function, whose calling
// convention is the exports' (__stdcall on Windows).
#include "api/ExportFrame.h"
#include "tarvex.h"
#include "ui/TransferProgress.h"

namespace {

class CHostProgressListener final : public ITransferListener {
 public:
  void Set(TarvexProgressListener listener, void* context) {
    m_listener = listener;
    m_pContext = listener != nullptr ? context : nullptr;
  }
  void OnTransferProgress(int64_t nDone, int64_t nTotal) override {
    if (m_listener != nullptr) m_listener(nDone, nTotal, m_pContext);
  }

 private:
  TarvexProgressListener m_listener = nullptr;
  void* m_pContext = nullptr;
};

// Constant-initialised, so it is ready whatever the order of start-up.
constinit CHostProgressListener g_hostProgressListener;

}  // namespace

extern "C" {

TARVEX_API void TARVEX_CALL SetProgressListener(TarvexProgressListener listener, void* context) {
  ExportFrame::Run(ExportRole::kSetting, "SetProgressListener", [&](CExportRun&) {
    g_hostProgressListener.Set(listener, context);
    g_transferProgress.SetListener(listener != nullptr ? &g_hostProgressListener : nullptr);
  });
}

}  // extern "C"
