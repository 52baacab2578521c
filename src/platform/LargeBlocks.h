// Blocks of many megabytes that are about to be filled (a large message as
// it arrives, its text for the host). Where the system can back such a
// block with large pages, it takes a page fault per 2 MB instead of one per
// 4 KB, which on a virtual machine is a good part of the time the bytes
// take to be written.
#pragma once

#include <cstddef>

namespace Platform {

// A hint, never a failure: the block works the same without it. Only the
// whole large pages inside [block, block + bytes) are concerned.
void AdviseLargeBlock(void* block, size_t bytes);

}  // namespace Platform
