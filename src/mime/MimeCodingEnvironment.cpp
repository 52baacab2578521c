#include "mime/MimeCodingEnvironment.h"

#include "mime/RegisterDefaultCoders.h"

namespace {
// Zero-initialised before any constructor runs, so that code running during
// static initialisation, before the first environment, finds none.
constinit CMimeCodingEnvironment* s_pCurrent = nullptr;
}  // namespace

CMimeCodingEnvironment::CMimeCodingEnvironment(TraceHook trace) : m_pTrace(trace), m_pPrevious(s_pCurrent) {
  if (m_pTrace != nullptr) m_pTrace("construct CMimeCodingEnvironment");
  RegisterDefaultCoders(*this);
  s_pCurrent = this;
}

CMimeCodingEnvironment::~CMimeCodingEnvironment() {
  // Unlinked wherever it sits in the chain: environments need not end in
  // the reverse order of their construction.
  for (CMimeCodingEnvironment** link = &s_pCurrent; *link != nullptr; link = &(*link)->m_pPrevious) {
    if (*link == this) {
      *link = m_pPrevious;
      break;
    }
  }
  m_partTypes.Clear();
  m_fieldCoders.Clear();
  m_transferCoders.Clear();
  if (m_pTrace != nullptr) m_pTrace("destroy CMimeCodingEnvironment");
}

CMimeCodingEnvironment* CMimeCodingEnvironment::Current() { return s_pCurrent; }
