// The Newton-Schulz inverse together with the number of iterations it ran,
// for callers that need to see how the iteration ended.
#pragma once

#include <cstdint>

#include "vesk_kernel/pgl4.hpp"

namespace vesk_kernel::detail {

struct NewtonSchulzRun {
    PGL4 x;                        // what PGL4::inverse returns
    std::uint32_t iterations = 0;  // 0 to max_iter
};

// PGL4::inverse(delta, max_iter) of self, and how many iterations ran.
[[nodiscard]] NewtonSchulzRun newtonSchulz(const PGL4& self, double delta, std::uint32_t max_iter);

}  // namespace vesk_kernel::detail
