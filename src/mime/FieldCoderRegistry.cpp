/*
 * Registers and creates field coders through the current coding environment; while none is live, a
 * registration is dropped and creation falls back to the plain coder.
 */
#include "mime/FieldCoderRegistry.h"

#include "mime/MimeCodingEnvironment.h"

void RegisterFieldCoder(const char* name, FieldCoderCreator creator) {
  if (CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current()) {
    environment->m_fieldCoders.Register(name, creator);
  }
}

std::unique_ptr<CMimeFieldCoder> CreateFieldCoder(std::string_view name) {
  if (const CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current()) {
    if (FieldCoderCreator creator = environment->m_fieldCoders.Find(name)) return creator();
  }
  return std::make_unique<CMimeFieldCoder>();
}
