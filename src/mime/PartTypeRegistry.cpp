/*
 * Forwards to the part types of the current coding environment; without one, a registration is
 * dropped silently and a lookup gives null.
 */
#include "mime/PartTypeRegistry.h"

#include "mime/MimeCodingEnvironment.h"

void RegisterPartType(const char* mainType, PartTypeCreator creator) {
  if (CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current()) {
    environment->m_partTypes.Register(mainType, creator);
  }
}

PartTypeCreator FindPartType(std::string_view mainType) {
  const CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current();
  return environment != nullptr ? environment->m_partTypes.Find(mainType) : nullptr;
}
