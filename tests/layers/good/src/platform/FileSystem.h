// Files: the base part of the platform.
#pragma once
#include "common/Text.h"
