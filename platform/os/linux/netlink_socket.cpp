/*
 * Builds rtnetlink requests and exchanges them with the kernel. NetlinkRequest fills a fixed
 * buffer from just past the header. Send then writes the header with a fresh sequence number and
 * sends it. Ask and Change read the one answer, and Dump reads every batch until NLMSG_DONE; all
 * of them skip messages whose sequence is not the one just sent. Because sequence_ and the receive
 * buffer live in the socket, one socket can serve several requests in a row.
 */
#include "netlink_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace os {

NetlinkRequest::NetlinkRequest(std::uint16_t type, const void* fixed, std::size_t fixedSize)
    : type_(type) {
    // size_ starts at NLMSG_HDRLEN, so the fixed part lands right after the header's reserved
    // room.
    Append(fixed, fixedSize);
}

void NetlinkRequest::Attribute(std::uint16_t type, const void* data, std::size_t size) {
    rtattr attribute{};
    attribute.rta_type = type;
    // rta_len counts the attribute header plus data, without padding: 4 data bytes give 8.
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    Append(&attribute, sizeof attribute);
    Append(data, size);
}

// Each part starts at the alignment netlink asks for; the padding stays zero.
void NetlinkRequest::Append(const void* data, std::size_t size) {
    // The end is rounded up to netlink's 4-byte alignment: size_ 16 plus 6 bytes gives 24. Once
    // overflow_ is set, later parts are dropped too.
    const std::size_t end = NLMSG_ALIGN(size_ + size);
    if (overflow_ || size > bytes_.size() || end > bytes_.size()) {
        overflow_ = true;
        return;
    }
    std::memcpy(bytes_.data() + size_, data, size);
    size_ = end;
}

NetlinkSocket::NetlinkSocket()
    : socket_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    // An open failure is kept, and every later Send returns it.
    if (!socket_.valid()) error_ = errno;
}

unsigned char* NetlinkSocket::Buffer() {
    // The bytes are left unset; only those that recv wrote are read.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    return buffer_.get();
}

int NetlinkSocket::Send(NetlinkRequest& request, std::uint16_t flags) {
    if (error_ != 0) return error_;
    // A part that did not fit: sending the rest would ask something else.
    if (request.overflow_) return EMSGSIZE;
    nlmsghdr header{};
    // nlmsg_len covers the header itself, since size_ began at NLMSG_HDRLEN.
    header.nlmsg_len = static_cast<std::uint32_t>(request.size_);
    header.nlmsg_type = request.type_;
    header.nlmsg_flags = flags;
    // Each request gets a new sequence number, which Receive and Dump match answers against.
    header.nlmsg_seq = ++sequence_;
    std::memcpy(request.bytes_.data(), &header, sizeof header);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        if (::sendto(socket_.get(), request.bytes_.data(), request.size_, 0,
                     reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) >= 0)
            return 0;
        // A send interrupted by a signal is retried; any other failure returns its errno.
        if (errno != EINTR) return errno;
    }
}

NetlinkAnswer NetlinkSocket::Ask(NetlinkRequest& request) {
    // A send error passes through Receive, which returns it untouched.
    return Receive(Send(request, NLM_F_REQUEST));
}

int NetlinkSocket::Change(NetlinkRequest& request) {
    const NetlinkAnswer answer = Receive(Send(request, NLM_F_REQUEST | NLM_F_ACK));
    if (answer.acknowledged) return 0;
    // Any other message in answer to a change is not what was asked.
    return answer.error != 0 ? answer.error : EBADMSG;
}

NetlinkAnswer NetlinkSocket::Receive(int sendError) {
    NetlinkAnswer answer;
    answer.error = sendError;
    if (answer.error != 0) return answer;
    unsigned char* buffer = Buffer();
    for (;;) {
        // With MSG_TRUNC, recv returns the full length even when the message did not fit, so a
        // 70000-byte message gives 70000 and ends in EMSGSIZE.
        const ssize_t size = ::recv(socket_.get(), buffer, kBufferSize, MSG_TRUNC);
        if (size < 0) {
            if (errno == EINTR) continue;
            answer.error = errno;
            return answer;
        }
        if (static_cast<std::size_t>(size) > kBufferSize ||
            static_cast<std::size_t>(size) < NLMSG_HDRLEN) {
            answer.error = EMSGSIZE;
            return answer;
        }
        const auto* header = reinterpret_cast<const nlmsghdr*>(buffer);
        // Only the first message of the datagram is read.
        if (!NLMSG_OK(header, static_cast<unsigned>(size))) {
            answer.error = EBADMSG;
            return answer;
        }
        // A late answer to an earlier request on this socket is not ours.
        if (header->nlmsg_seq != sequence_) continue;
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // The kernel reports a negative errno. A zero error is an acknowledgement: Change
            // treats it as success, while Ask reports it as EBADMSG.
            answer.error = error->error != 0 ? -error->error : EBADMSG;
            answer.acknowledged = error->error == 0;
            return answer;
        }
        // Only that message's own length is copied.
        answer.message.assign(buffer, buffer + header->nlmsg_len);
        return answer;
    }
}

int NetlinkSocket::Dump(NetlinkRequest& request,
                        const std::function<void(const nlmsghdr&)>& visit) {
    if (const int error = Send(request, NLM_F_REQUEST | NLM_F_DUMP); error != 0) return error;
    unsigned char* buffer = Buffer();
    for (;;) {
        const ssize_t size = ::recv(socket_.get(), buffer, kBufferSize, 0);
        if (size < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A read of zero bytes brings no message and is treated as malformed.
        if (size == 0) return EBADMSG;
        int left = static_cast<int>(size);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
             NLMSG_OK(message, static_cast<unsigned>(left)); message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != sequence_) continue;
            if (message->nlmsg_type == NLMSG_DONE) return 0;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // An error message with error 0 ends the dump successfully.
                return error->error != 0 ? -error->error : 0;
            }
            // visit sees only this request's messages that come before NLMSG_DONE.
            visit(*message);
        }
    }
}

}  // namespace os
