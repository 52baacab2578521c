// The coding environment of the MIME test program. The MIME code has no
// global object of its own and this program links none of the library's,
// so without it every registry would be empty.
#include "mime/MimeCodingEnvironment.h"

namespace {
CMimeCodingEnvironment g_testEnvironment;
}  // namespace
