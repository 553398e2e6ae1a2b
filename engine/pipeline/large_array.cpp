#include "large_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace quorvane {

std::shared_ptr<void> large_memory(std::size_t bytes) {
    // Huge pages need 2 MiB alignment: the mapping is made that much larger and the memory starts
    // at the first boundary inside it.
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    const std::size_t mapped = rounded + huge_page;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    void* start = reinterpret_cast<void*>((at + huge_page - 1) / huge_page * huge_page);
    madvise(start, rounded, MADV_HUGEPAGE);  // only advice: without huge pages all works the same
    return std::shared_ptr<void>(start, [p, mapped](void*) { munmap(p, mapped); });
}

}  // namespace quorvane
