// What a screen reader in another process reads through Microsoft Active
// Accessibility (oleacc) for each control: role, name, description, value.
#pragma once

#include <string>
#include <vector>

#include "vcl.h"

namespace harness {

struct AccessibleReading {
    long role;
    std::string name;
    std::string description;
    std::string value;
};

std::vector<AccessibleReading> AccessibleReadingsOf(const std::vector<const TControl*>& controls);

}  // namespace harness
