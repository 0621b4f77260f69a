// The program's operator new and delete, replaced for the tests that link
// this file: plain malloc and free, and a failure above the limit.
#include "fake_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_largest{0};  // 0: no limit
}  // namespace

namespace os::fake {

AllocationLimit::AllocationLimit(std::size_t largestBytes) {
    g_largest = largestBytes;
}

AllocationLimit::~AllocationLimit() {
    g_largest = 0;
}

}  // namespace os::fake

void* operator new(std::size_t size) {
    const std::size_t largest = g_largest;
    if (largest != 0 && size > largest) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

// The standard library's temporary buffers (std::stable_sort) take memory
// with the nothrow form and give it back with the sized delete above: both
// must be this file's, or a sanitizer's allocator meets our free().
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    const std::size_t largest = g_largest;
    if (largest != 0 && size > largest) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}
