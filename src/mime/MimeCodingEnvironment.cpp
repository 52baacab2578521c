#include "mime/MimeCodingEnvironment.h"

#include "mime/RegisterDefaultCoders.h"
#include "platform/LifecycleTrace.h"

namespace {
// Zero-initialised before any constructor runs.
constinit bool s_bAlive = false;
}  // namespace

CMimeCodingEnvironment::CMimeCodingEnvironment() {
  Platform::TraceLifecycle("construct CMimeCodingEnvironment");
  s_bAlive = true;
  RegisterDefaultCoders();
}

CMimeCodingEnvironment::~CMimeCodingEnvironment() {
  s_bAlive = false;
  m_partTypes.Clear();
  m_fieldCoders.Clear();
  m_transferCoders.Clear();
  Platform::TraceLifecycle("destroy CMimeCodingEnvironment");
}

CMimeCodingEnvironment* CMimeCodingEnvironment::Current() { return s_bAlive ? &g_mimeEnvironment : nullptr; }
