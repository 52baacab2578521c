// The scope of a Unicode host's call, and results that keep or mark what code page 932 lacks.
#include "api/UnicodeCall.h"

#include <string>

#include "common/Cp932Escapes.h"
#include "platform/HostString.h"

namespace {

thread_local bool t_bUnicodeCall = false;

}  // namespace

CUnicodeCall::CUnicodeCall() : m_bWasActive(t_bUnicodeCall) { t_bUnicodeCall = true; }

CUnicodeCall::~CUnicodeCall() { t_bUnicodeCall = m_bWasActive; }

bool CUnicodeCall::Active() { return t_bUnicodeCall; }

char* LibraryTextResult(std::string_view text) {
  if (t_bUnicodeCall || !Common::HasCp932Escapes(text)) return Platform::AllocHostString(text);
  return Platform::AllocHostString(Common::Cp932EscapesAsGetaMarks(text));
}
