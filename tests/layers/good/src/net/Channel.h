// A channel on the loop.
#pragma once
#include "platform/MessageLoop.h"
