// POSIX AdviseLargeBlock: madvise(MADV_HUGEPAGE) over the whole 2 MB pages of a block of 4 MB or more.
#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace Platform {

namespace {
// Below this the few faults saved are not worth a system call.
constexpr size_t kMinAdvisedBytes = size_t{4} << 20;
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
}  // namespace

void AdviseLargeBlock(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (block == nullptr || bytes < kMinAdvisedBytes) return;
  // Transparent huge pages are given where a process asks for them
  // ("madvise", the usual setting); the advice covers whole pages only.
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace Platform
