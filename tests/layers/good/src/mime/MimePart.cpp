// The MIME part, found beside its header.
#include "MimePart.h"

#include <vector>
