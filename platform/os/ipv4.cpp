/*
 * Turns an address into its dotted text.
 */
#include "ipv4.h"

namespace os {

std::string DottedText(IPAddr address) {
    const std::uint32_t value = HostOrder(address);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) text += '.';
        text += std::to_string((value >> shift) & 0xFF);
    }
    return text;
}

}  // namespace os
