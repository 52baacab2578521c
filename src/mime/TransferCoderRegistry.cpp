/*
 * Registers and creates transfer coders through the current coding environment; without one,
 * registering does nothing and each name gives the identity coder.
 */
#include "mime/TransferCoderRegistry.h"

#include "mime/MimeCodingEnvironment.h"

void RegisterTransferCoder(const char* name, TransferCoderCreator creator) {
  if (CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current()) {
    environment->m_transferCoders.Register(name, creator);
  }
}

std::unique_ptr<CMimeCoder> CreateTransferCoder(std::string_view name) {
  // Replaced before the lookup, so a coder registered as "7bit" also serves empty names.
  if (name.empty()) name = "7bit";
  if (const CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current()) {
    if (TransferCoderCreator creator = environment->m_transferCoders.Find(name)) return creator();
  }
  return std::make_unique<CMimeCoder>();
}
