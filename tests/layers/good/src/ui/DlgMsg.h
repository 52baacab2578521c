// The window model on the loop.
#pragma once
#include "platform/MessageLoop.h"
