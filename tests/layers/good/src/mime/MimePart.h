// A MIME part, kept in a file.
#pragma once
#include "codec/Base64.h"
#include "platform/FileSystem.h"
