// Choosing a body transfer coder by the value of Content-Transfer-Encoding.
#pragma once

#include <memory>
#include <string_view>

#include "mime/MimeCoder.h"

using TransferCoderCreator = std::unique_ptr<CMimeCoder> (*)();

// Removes every entry of that name (ignoring ASCII case); then, with a
// creator, puts (name, creator) at the front. 'name' is not copied.
void RegisterTransferCoder(const char* name, TransferCoderCreator creator);
// A new coder with empty input and the decode direction. An empty name
// counts as "7bit"; a name nothing is registered for (7bit, 8bit, or a
// value with a stray blank) gives the identity coder.
std::unique_ptr<CMimeCoder> CreateTransferCoder(std::string_view name);
