// Files on POSIX.
#include "platform/FileSystem.h"

#include <unistd.h>
