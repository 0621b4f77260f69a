// Route, link and neighbour from the kernel's tables over rtnetlink, the way
// `ip route get`, `ip link show` and `ip neigh get` read them (the neighbour's
// message is read in neighbours.cpp). Each request
// asks for one entry; the kernel answers from its tables and sends nothing
// onto any network.
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "neighbours.h"
#include "netlink_attributes.h"
#include "route.h"

namespace os {

namespace {

// One rtnetlink socket for one request and its answer.
class RouteSocket {
  public:
    RouteSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~RouteSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The answer to one request: the kernel's message, or the errno it (or the
// socket) gave.
struct Answer {
    int error = 0;
    std::vector<unsigned char> message;  // one whole netlink message
};

// A request: the header, the family's fixed part, then attributes, in a
// buffer of a fixed size that the largest request fits easily.
class Request {
  public:
    Request(std::uint16_t type, const void* fixed, std::size_t fixedSize) : type_(type) {
        Append(fixed, fixedSize);
    }
    void Attribute(std::uint16_t type, const void* data, std::size_t size) {
        rtattr attribute{};
        attribute.rta_type = type;
        attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        Append(&attribute, sizeof attribute);
        Append(data, size);
    }
    Answer Send() {
        Answer answer;
        if (overflow_) {
            answer.error = EMSGSIZE;
            return answer;
        }
        nlmsghdr request{};
        request.nlmsg_len = static_cast<std::uint32_t>(size_);
        request.nlmsg_type = type_;
        request.nlmsg_flags = NLM_F_REQUEST;
        request.nlmsg_seq = 1;
        std::memcpy(bytes_.data(), &request, sizeof request);
        const RouteSocket socket;
        if (socket.get() < 0) {
            answer.error = errno;
            return answer;
        }
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(socket.get(), bytes_.data(), size_, 0,
                     reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
            answer.error = errno;
            return answer;
        }
        // A link's message with its statistics fits easily; MSG_TRUNC tells
        // when one does not.
        std::vector<unsigned char> buffer(32 * 1024);
        const ssize_t size = ::recv(socket.get(), buffer.data(), buffer.size(), MSG_TRUNC);
        if (size < 0) {
            answer.error = errno;
            return answer;
        }
        if (static_cast<std::size_t>(size) > buffer.size() ||
            static_cast<std::size_t>(size) < NLMSG_HDRLEN) {
            answer.error = EMSGSIZE;
            return answer;
        }
        const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data());
        if (!NLMSG_OK(header, static_cast<unsigned>(size))) {
            answer.error = EBADMSG;
            return answer;
        }
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            answer.error = error->error != 0 ? -error->error : EBADMSG;
            return answer;
        }
        answer.message.assign(buffer.begin(), buffer.begin() + header->nlmsg_len);
        return answer;
    }

  private:
    // Each part starts at the alignment netlink asks for; the padding stays zero.
    void Append(const void* data, std::size_t size) {
        const std::size_t end = NLMSG_ALIGN(size_ + size);
        if (overflow_ || size > bytes_.size() || end > bytes_.size()) {
            overflow_ = true;
            return;
        }
        std::memcpy(bytes_.data() + size_, data, size);
        size_ = end;
    }
    static constexpr std::size_t kCapacity = 256;
    alignas(nlmsghdr) std::array<unsigned char, kCapacity> bytes_{};
    std::size_t size_ = NLMSG_HDRLEN;
    std::uint16_t type_;
    bool overflow_ = false;  // a part did not fit: the request is not sent
};

// The kernel's message in an answer (Send keeps only whole ones).
const nlmsghdr& MessageOf(const Answer& answer) {
    return *reinterpret_cast<const nlmsghdr*>(answer.message.data());
}

std::uint32_t U32(const void* data, std::size_t size) {
    std::uint32_t value = 0;
    if (size >= sizeof value) std::memcpy(&value, data, sizeof value);
    return value;
}

const char* RouteTypeName(unsigned type) {
    switch (type) {
        case RTN_UNICAST:
            return "unicast";
        case RTN_LOCAL:
            return "local";
        case RTN_BROADCAST:
            return "broadcast";
        case RTN_ANYCAST:
            return "anycast";
        case RTN_MULTICAST:
            return "multicast";
        case RTN_BLACKHOLE:
            return "blackhole";
        case RTN_UNREACHABLE:
            return "unreachable";
        case RTN_PROHIBIT:
            return "prohibit";
        case RTN_THROW:
            return "throw";
        default:
            return "other";
    }
}

// The errors a route look-up answers with: each route type that refuses
// has an errno of its own, and "no route" has ENETUNREACH.
void ReadRouteError(int error, RouteFacts& facts) {
    facts.systemCode = error;
    switch (error) {
        case ENETUNREACH:
            facts.outcome = RouteOutcome::NoRoute;
            facts.systemName = "ENETUNREACH";
            break;
        case EHOSTUNREACH:
            facts.outcome = RouteOutcome::Unreachable;
            facts.systemName = "EHOSTUNREACH";
            break;
        case EACCES:
            facts.outcome = RouteOutcome::Prohibited;
            facts.systemName = "EACCES";
            break;
        case EINVAL:  // the request is well formed: only a blackhole route gives it
            facts.outcome = RouteOutcome::Blackhole;
            facts.systemName = "EINVAL";
            break;
        default:
            facts.outcome = RouteOutcome::Failed;
            facts.systemName = std::string("errno ") + std::to_string(error);
            break;
    }
}

Answer AskRoute(std::uint32_t destination, unsigned flags) {
    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 32;
    route.rtm_flags = flags;
    Request request(RTM_GETROUTE, &route, sizeof route);
    request.Attribute(RTA_DST, &destination, sizeof destination);
    return request.Send();
}

}  // namespace

RouteFacts LookUpRoute(std::uint32_t destination) {
    RouteFacts facts;
    facts.via = "RTM_GETROUTE";
    // The route a packet would take, as `ip route get` shows it.
    const Answer taken = AskRoute(destination, 0);
    if (taken.error != 0) {
        ReadRouteError(taken.error, facts);
        return facts;
    }
    const rtmsg* route = ForEachAttribute<rtmsg>(
        MessageOf(taken), [&](unsigned type, const void* data, std::size_t size) {
            if (type == RTA_OIF) facts.interfaceIndex = U32(data, size);
            if (type == RTA_PREFSRC) facts.source = U32(data, size);
            if (type == RTA_GATEWAY) facts.gateway = U32(data, size);
        });
    if (route == nullptr) {
        ReadRouteError(EBADMSG, facts);
        return facts;
    }
    facts.outcome = RouteOutcome::Found;
    facts.systemName = RouteTypeName(route->rtm_type);

    // The table entry that matched: its prefix and its next hop's flags.
    const Answer matched = AskRoute(destination, RTM_F_FIB_MATCH);
    if (matched.error != 0) return facts;
    std::uint32_t prefix = 0;
    const rtmsg* entry = ForEachAttribute<rtmsg>(
        MessageOf(matched), [&](unsigned type, const void* data, std::size_t size) {
            if (type == RTA_DST) prefix = U32(data, size);
        });
    if (entry == nullptr) return facts;
    facts.via += ", RTM_F_FIB_MATCH";
    facts.prefix = prefix;  // absent for the default route: 0.0.0.0/0
    facts.prefixLength = entry->rtm_dst_len;
    facts.linkDown = (entry->rtm_flags & RTNH_F_LINKDOWN) != 0;
    return facts;
}

LinkFacts LookUpLink(std::uint32_t interfaceIndex) {
    LinkFacts facts;
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = static_cast<int>(interfaceIndex);
    Request request(RTM_GETLINK, &link, sizeof link);
    // Without statistics and the like: the answer stays small.
    const std::uint32_t noExtras = 0;
    request.Attribute(IFLA_EXT_MASK, &noExtras, sizeof noExtras);
    const Answer answer = request.Send();
    if (answer.error != 0) return facts;
    int carrier = -1;
    int operState = -1;
    const ifinfomsg* found = ForEachAttribute<ifinfomsg>(
        MessageOf(answer), [&](unsigned type, const void* data, std::size_t size) {
            if (type == IFLA_IFNAME && size > 0)
                facts.name.assign(static_cast<const char*>(data),
                                  ::strnlen(static_cast<const char*>(data), size));
            if (type == IFLA_CARRIER && size >= 1)
                carrier = *static_cast<const std::uint8_t*>(data);
            if (type == IFLA_OPERSTATE && size >= 1)
                operState = *static_cast<const std::uint8_t*>(data);
        });
    if (found == nullptr) return facts;
    facts.known = true;
    static constexpr const char* kOperStates[] = {"UNKNOWN", "NOTPRESENT", "DOWN", "LOWERLAYERDOWN",
                                                  "TESTING", "DORMANT",    "UP"};
    if (operState >= 0 && operState < 7) facts.systemState = kOperStates[operState];
    const bool up = (found->ifi_flags & IFF_UP) != 0;
    // Kernels without IFLA_CARRIER still say whether the link is up.
    constexpr int kOperUp = 6;
    const bool lowerUp = carrier >= 0 ? carrier != 0 : operState == kOperUp;
    facts.carrier = up && lowerUp;
    return facts;
}

NeighbourFacts LookUpNeighbour(std::uint32_t address, std::uint32_t interfaceIndex) {
    NeighbourFacts facts;
    facts.via = "RTM_GETNEIGH";
    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET;
    neighbour.ndm_ifindex = static_cast<int>(interfaceIndex);
    Request request(RTM_GETNEIGH, &neighbour, sizeof neighbour);
    request.Attribute(NDA_DST, &address, sizeof address);
    const Answer answer = request.Send();
    if (answer.error == ENOENT) {
        facts.state = NeighbourState::None;
        facts.systemName = "ENOENT";
        facts.systemCode = ENOENT;
        return facts;
    }
    if (answer.error != 0) {
        facts.systemName = std::string("errno ") + std::to_string(answer.error);
        facts.systemCode = answer.error;
        return facts;
    }
    const std::optional<NeighbourRow> row = ReadNeighbourMessage(MessageOf(answer));
    if (!row) {
        facts.systemName = "EBADMSG";
        return facts;
    }
    facts.state = row->entry.state;
    facts.mac = row->entry.mac;
    facts.confirmedAgo = row->entry.confirmedAgo;
    facts.systemName = row->systemName;
    facts.systemCode = static_cast<long>(row->systemState);
    return facts;
}

}  // namespace os
