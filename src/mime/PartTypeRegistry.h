// Part classes by main media type. The library registers none, so every
// part is a plain CMimePart; a host of the parser can add its own.
#pragma once

#include <memory>
#include <string_view>

class CMimePart;

using PartTypeCreator = std::unique_ptr<CMimePart> (*)();

void RegisterPartType(const char* mainType, PartTypeCreator creator);
// The creator registered for the main type (ignoring ASCII case), or null.
PartTypeCreator FindPartType(std::string_view mainType);
