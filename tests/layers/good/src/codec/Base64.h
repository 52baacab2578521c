// A codec over the text.
#pragma once
#include "common/Text.h"
