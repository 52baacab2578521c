/*
 * Fills an environment's two registries with small creator functions, each of which makes a new
 * coder per call. Registering a name replaces its earlier entry, so running this on an environment
 * that already has its own coder for one of these names puts the default back.
 */
#include "mime/RegisterDefaultCoders.h"

#include "mime/MimeAddressFieldCoder.h"
#include "mime/MimeBase64Coder.h"
#include "mime/MimeCodingEnvironment.h"
#include "mime/MimeParamFieldCoder.h"
#include "mime/MimeQuotedPrintableCoder.h"
#include "mime/MimeTextFieldCoder.h"

namespace {

// False selects text mode, where CR and LF stay line ends.
std::unique_ptr<CMimeCoder> MakeQuotedPrintable() { return std::make_unique<CMimeQuotedPrintableCoder>(false); }
std::unique_ptr<CMimeCoder> MakeBase64() { return std::make_unique<CMimeBase64Coder>(true); }
std::unique_ptr<CMimeFieldCoder> MakeText() { return std::make_unique<CMimeTextFieldCoder>(); }
std::unique_ptr<CMimeFieldCoder> MakeAddress() { return std::make_unique<CMimeAddressFieldCoder>(); }
std::unique_ptr<CMimeFieldCoder> MakeParam() { return std::make_unique<CMimeParamFieldCoder>(); }

}  // namespace

void RegisterDefaultCoders(CMimeCodingEnvironment& environment) {
  environment.m_transferCoders.Register("quoted-printable", MakeQuotedPrintable);
  environment.m_transferCoders.Register("base64", MakeBase64);
  CMimeRegistry<CMimeFieldCoder>& fields = environment.m_fieldCoders;
  // The registry keeps the pointer, not a copy; string literals last for the whole program.
  for (const char* name : {"Subject", "Comments", "Content-Description"}) fields.Register(name, MakeText);
  for (const char* name : {"From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc", "Reply-To",
                           "Resent-Reply-To"}) {
    fields.Register(name, MakeAddress);
  }
  for (const char* name : {"Content-Type", "Content-Disposition"}) fields.Register(name, MakeParam);
}
