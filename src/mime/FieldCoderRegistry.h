// Choosing a header field coder by the field's name.
#pragma once

#include <memory>
#include <string_view>

#include "mime/MimeFieldCoder.h"

using FieldCoderCreator = std::unique_ptr<CMimeFieldCoder> (*)();

// As RegisterTransferCoder: a later registration of a name replaces it.
void RegisterFieldCoder(const char* name, FieldCoderCreator creator);
// A new coder for the field name (ignoring ASCII case): the registered
// one, otherwise a plain CMimeFieldCoder.
std::unique_ptr<CMimeFieldCoder> CreateFieldCoder(std::string_view name);
