// The cycles a Dauertest window has, read under its series' lock.
#pragma once

#include <cstdint>

#include "ContinuousTestForm.h"

namespace controller_test {

inline std::uint64_t CyclesOf(const TContinuousTestForm& window) {
    std::uint64_t cycles = 0;
    window.ReadSeries([&](const Series& series) { cycles = series.Cycles(); });
    return cycles;
}

}  // namespace controller_test
