#pragma once

#include <cstddef>
#include <memory>

namespace quorvane {

// Memory for `bytes`, left unfilled and aligned to 2 MiB, asked for in huge pages where the system
// allows them (MADV_HUGEPAGE): a first touch then costs one fault per 2 MiB instead of one per
// 4 KiB, otherwise a good part of a short render's time. Throws std::bad_alloc when the memory
// cannot be had.
std::shared_ptr<void> large_memory(std::size_t bytes);

// An array of `count` elements of a plain type in such memory, left unfilled.
template <class T>
std::shared_ptr<T[]> large_array(std::size_t count) {
    std::shared_ptr<void> memory = large_memory(count * sizeof(T));
    T* const start = static_cast<T*>(memory.get());
    return std::shared_ptr<T[]>(std::move(memory), start);
}

}  // namespace quorvane
