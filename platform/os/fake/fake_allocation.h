// A machine short of memory, for tests: while an AllocationLimit lives,
// every allocation through operator new larger than the limit fails with
// std::bad_alloc. Link linkwart_fake_allocation to have it.
#pragma once

#include <cstddef>

namespace os::fake {

class AllocationLimit {
  public:
    explicit AllocationLimit(std::size_t largestBytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace os::fake
