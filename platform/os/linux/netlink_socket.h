// One rtnetlink socket and the requests sent over it, shared by the route,
// link, address and neighbour readers. A reader that asks several questions
// in a row (the path snapshot) keeps one socket for all of them.
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "file_descriptor.h"

namespace os {

// A request: the header, the family's fixed part, then attributes, in a
// buffer of a fixed size that the largest request fits easily.
class NetlinkRequest {
  public:
    NetlinkRequest(std::uint16_t type, const void* fixed, std::size_t fixedSize);
    void Attribute(std::uint16_t type, const void* data, std::size_t size);

  private:
    friend class NetlinkSocket;
    void Append(const void* data, std::size_t size);
    static constexpr std::size_t kCapacity = 256;
    alignas(nlmsghdr) std::array<unsigned char, kCapacity> bytes_{};
    std::size_t size_ = NLMSG_HDRLEN;
    std::uint16_t type_;
    bool overflow_ = false;  // a part did not fit: the request is not sent
};

// The answer to one request: the kernel's message, or the errno it (or the
// socket) gave.
struct NetlinkAnswer {
    int error = 0;
    std::vector<unsigned char> message;  // one whole netlink message
    bool acknowledged = false;           // an error message with no error: EBADMSG for Ask

    const nlmsghdr& Header() const { return *reinterpret_cast<const nlmsghdr*>(message.data()); }
};

class NetlinkSocket {
  public:
    NetlinkSocket();
    // The errno of opening the socket, or 0.
    int Error() const { return error_; }

    // Asks for one entry; the kernel's one message in answer.
    NetlinkAnswer Ask(NetlinkRequest& request);
    // Asks for a whole table and hands each answering message to visit; the
    // errno of the socket or the kernel, or 0.
    int Dump(NetlinkRequest& request, const std::function<void(const nlmsghdr&)>& visit);
    // Asks for a change (such as RTM_NEWLINK) and waits for the kernel's
    // acknowledgement; its errno, or 0. Needs CAP_NET_ADMIN.
    int Change(NetlinkRequest& request);

  private:
    int Send(NetlinkRequest& request, std::uint16_t flags);
    NetlinkAnswer Receive(int sendError);
    unsigned char* Buffer();

    FileDescriptor socket_;
    int error_ = 0;
    std::uint32_t sequence_ = 0;
    // A link's message with its statistics, or one batch of a dump, fits
    // easily; MSG_TRUNC tells when one does not. Made on first use.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    std::unique_ptr<unsigned char[]> buffer_;
};

}  // namespace os
