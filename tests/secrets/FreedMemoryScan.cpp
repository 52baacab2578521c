// The program's own operator new and delete: every freed block is searched for the watched markers before it goes.
//
// Both are replaced (over malloc and free) so that allocations and frees
// always pair up, also under AddressSanitizer.
#include "FreedMemoryScan.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Fixed storage: the scan must not allocate while it runs inside delete.
constexpr size_t kMaxMarkers = 8;
// The longest marker that fits. Markers are stored without a terminating zero, so their length
// comes from g_markerSizes.
constexpr size_t kMaxMarkerBytes = 128;
char g_markers[kMaxMarkers][kMaxMarkerBytes];
size_t g_markerSizes[kMaxMarkers];
// Slots below this count are filled in; zero turns the search off.
std::atomic<size_t> g_nMarkers{0};
std::atomic<size_t> g_nSeen{0};

// Counts a block at most once, however many markers it holds, because the first match returns.
void Scan(void* p) noexcept {
  const size_t markers = g_nMarkers.load(std::memory_order_acquire);
  if (p == nullptr || markers == 0) return;
  // The usable size can be larger than the size asked for, so the slack at the block's end is
  // searched too.
  const size_t size = malloc_usable_size(p);
  for (size_t i = 0; i < markers; ++i) {
    if (memmem(p, size, g_markers[i], g_markerSizes[i]) != nullptr) {
      g_nSeen.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

void* Allocate(size_t size) {
  for (;;) {
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    // As the standard asks of operator new, the handler is called and the allocation tried again
    // until it succeeds, the handler throws or none is installed.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
  const size_t align = static_cast<size_t>(alignment);
  // Rounds up to a multiple of the alignment, as aligned_alloc may require: 100 bytes at alignment
  // 64 become 128.
  const size_t rounded = (size + align - 1) / align * align;
  for (;;) {
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The search must come first, as the block may not be read after free.
void Release(void* p) noexcept {
  Scan(p);
  std::free(p);
}

}  // namespace

namespace FreedMemoryScan {

void Watch(const std::vector<std::string>& markers) {
  // Switches the search off while the slots are rewritten; the count is published again only after
  // the last copy.
  g_nMarkers.store(0, std::memory_order_release);
  size_t n = 0;
  for (const std::string& marker : markers) {
    // An empty marker would be found in every block, so it aborts, as do a ninth marker and one
    // over 128 bytes.
    if (n == kMaxMarkers || marker.empty() || marker.size() > kMaxMarkerBytes) std::abort();
    std::memcpy(g_markers[n], marker.data(), marker.size());
    g_markerSizes[n] = marker.size();
    ++n;
  }
  g_nSeen.store(0, std::memory_order_relaxed);
  g_nMarkers.store(n, std::memory_order_release);
}

// Leaves g_nSeen alone, so BlocksSeen() can still be read afterwards.
void Stop() { g_nMarkers.store(0, std::memory_order_release); }

size_t BlocksSeen() { return g_nSeen.load(std::memory_order_relaxed); }

}  // namespace FreedMemoryScan

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
// Whatever Allocate throws, including from a new handler, becomes null here.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
// Memory from aligned_alloc is also given back with free, so the aligned forms share Release.
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
