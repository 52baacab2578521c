// Win32 AdviseLargeBlock: nothing to do, large pages there need a privilege and memory locked for good.
#include "platform/LargeBlocks.h"

namespace Platform {

// Large pages on Windows need the "lock pages in memory" privilege and
// memory of their own, locked for good; ordinary blocks take 4 KB pages.
void AdviseLargeBlock(void*, size_t) {}

}  // namespace Platform
