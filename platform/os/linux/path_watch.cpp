// The path snapshot over one rtnetlink socket (route, link, addresses,
// neighbour: four requests), and the change reports from the kernel's
// rtnetlink groups, which any process may join.
#include "path_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "file_descriptor.h"
#include "route_tables.h"

namespace os {

PathSnapshot ReadPathSnapshot(std::uint32_t destination) {
    PathSnapshot snapshot;
    NetlinkSocket socket;
    const RouteFacts route = LookUpRoute(socket, destination, false);
    snapshot.route = route.outcome;
    if (route.outcome != RouteOutcome::Found) return snapshot;
    snapshot.interfaceIndex = route.interfaceIndex;
    snapshot.gateway = route.gateway;
    const LinkRead link = LookUpLink(socket, route.interfaceIndex);
    snapshot.linkKnown = link.facts.known;
    snapshot.interfaceName = link.facts.name;
    snapshot.up = link.up;
    snapshot.carrier = link.facts.carrier;
    ReadAddresses(socket, route.interfaceIndex, snapshot.addresses);
    const NeighbourFacts neighbour = LookUpNeighbour(
        socket, route.gateway != 0 ? route.gateway : destination, route.interfaceIndex);
    snapshot.neighbour = neighbour.state;
    snapshot.mac = neighbour.mac;
    return snapshot;
}

struct PathChangeListener::State {
    std::function<void()> onChange;
    FileDescriptor reports;  // the rtnetlink socket in the groups
    FileDescriptor stop;     // an eventfd: readable once the destructor wants the thread back
    std::thread thread;

    // Reads what has arrived without waiting. A flood of reports is cut
    // into batches, so that onChange still comes soon.
    enum class Drained { Something, Nothing, Broken };
    Drained Drain() {
        bool something = false;
        alignas(nlmsghdr) unsigned char buffer[16 * 1024];
        for (int read = 0; read < 256; ++read) {
            const ssize_t size = ::recv(reports.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (size >= 0) {
                something = true;
                continue;
            }
            switch (errno) {
                case EAGAIN:  // all read: the batch is over
                    return something ? Drained::Something : Drained::Nothing;
                case EINTR:  // a signal before anything was read: try again
                    continue;
                case ENOBUFS:  // the socket's buffer overran and reports were dropped:
                               // what they said is unknown, but something changed
                    something = true;
                    continue;
                default:  // the socket no longer works; the cycles' own reads stand alone
                    return Drained::Broken;
            }
        }
        return Drained::Something;
    }

    void Run() {
        pollfd waits[2] = {{reports.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;  // a signal: wait again
                return;  // poll itself failed (EFAULT, ENOMEM): nothing more to wait on
            }
            if (waits[1].revents != 0) return;
            if (waits[0].revents == 0) continue;
            const Drained drained = Drain();
            if (drained == Drained::Something) onChange();
            if (drained == Drained::Broken) return;
        }
    }
};

PathChangeListener::PathChangeListener(std::function<void()> onChange)
    : state_(std::make_unique<State>()) {
    state_->onChange = std::move(onChange);
    FileDescriptor reports(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    FileDescriptor stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!reports.valid() || !stop.valid()) return;
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_NEIGH;
    if (::bind(reports.get(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0)
        return;
    state_->reports = std::move(reports);
    state_->stop = std::move(stop);
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

PathChangeListener::~PathChangeListener() {
    if (!state_->thread.joinable()) return;
    const std::uint64_t one = 1;
    // An eventfd's counter takes one write without blocking; it cannot fail here.
    [[maybe_unused]] const ssize_t written = ::write(state_->stop.get(), &one, sizeof one);
    state_->thread.join();
}

bool PathChangeListener::Listening() const {
    return state_->thread.joinable();
}

}  // namespace os
