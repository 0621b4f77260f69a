// The attribute walk of an rtnetlink message, shared by the route, link and
// neighbour readers.
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstddef>

namespace os {

// Hands each attribute after the message's fixed part to visit(type, data,
// size); the fixed part, or null when the message is too short for it.
template <typename Fixed, typename Visit>
const Fixed* ForEachAttribute(const nlmsghdr& message, Visit visit) {
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(Fixed))) return nullptr;
    const auto* fixed = static_cast<const Fixed*>(NLMSG_DATA(&message));
    int left = static_cast<int>(message.nlmsg_len - NLMSG_LENGTH(sizeof(Fixed)));
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const unsigned char*>(fixed) + NLMSG_ALIGN(sizeof(Fixed)));
    for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left))
        visit(attribute->rta_type, RTA_DATA(attribute),
              static_cast<std::size_t>(RTA_PAYLOAD(attribute)));
    return fixed;
}

}  // namespace os
