// The message loop: the io part of the platform.
#pragma once
#include "platform/FileSystem.h"
