// The simulator's sockets over POSIX.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "device_socket.h"
#include "ipv4.h"

namespace device {

namespace {

// Written only by the signal handler; sig_atomic_t makes a write from a handler well defined.
volatile std::sig_atomic_t g_stop = 0;
// The mask in force before the stop signals were blocked: the wait lets them
// in only while it waits, so none slips in between a check and the wait.
sigset_t g_waitMask;
// Until the handlers are installed, ppoll gets no mask and waits under the current one.
bool g_handlersInstalled = false;

void OnStopSignal(int) {
    g_stop = 1;
}

// Appends the text for errno, so it must be called straight after the failing call.
[[noreturn]] void Raise(const std::string& what) {
    throw SocketError(what + ": " + std::strerror(errno));
}

}  // namespace

std::string ToText(const Endpoint& endpoint) {
    return os::DottedText(endpoint.address) + ":" + std::to_string(endpoint.port);
}

// The handlers go in before the signals are blocked, so a signal that arrives in between is still
// handled. From then on the stop signals are delivered only inside ppoll, which swaps in
// g_waitMask.
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, &g_waitMask);
    sigdelset(&g_waitMask, SIGINT);
    sigdelset(&g_waitMask, SIGTERM);
    g_handlersInstalled = true;
}

bool StopRequested() {
    return g_stop != 0;
}

// 198.18.0.0/15, where the tests' own namespaces take their addresses.
constexpr os::IPAddr kTestNetwork = os::NetworkOrder(0xC6120000u);

bool OnlyTestAddressesHere() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in address{};
        // The entry is copied out rather than cast, because the list holds a generic sockaddr.
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        const os::IPAddr own = address.sin_addr.s_addr;
        if (!os::IsLoopback(own) && !os::InNetwork(own, kTestNetwork, 15)) return false;
    }
    return true;
}

// Native owns the descriptor and closes it when destroyed, also when the constructor throws after
// socket succeeded, because native_ is already built by then.
struct UdpSocket::Native {
    int fd = -1;
    ~Native() {
        if (fd >= 0) ::close(fd);
    }
};

UdpSocket::UdpSocket(const Endpoint& local) : native_(std::make_unique<Native>()) {
    // SOCK_CLOEXEC keeps the descriptor out of any program this process starts.
    native_->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (native_->fd < 0) Raise("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = local.address;
    // The address is already in network order, so only the port is converted.
    address.sin_port = htons(local.port);
    if (::bind(native_->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Raise("bind " + ToText(local));
}

UdpSocket::~UdpSocket() = default;

// The system is asked each time, so after binding to port 0 this gives the port that was actually
// chosen.
std::uint16_t UdpSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(native_->fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        Raise("getsockname");
    return ntohs(address.sin_port);
}

bool UdpSocket::WaitReadable(int timeoutMs) {
    // A stop that was already requested returns at once without polling.
    if (StopRequested()) return false;
    pollfd waiting{native_->fd, POLLIN, 0};
    // The timeout is split into seconds and nanoseconds, so 1500 gives {1, 500000000}; the value
    // goes unused when timeoutMs is negative.
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    // ppoll unblocks the stop signals only for the wait. A signal sent before this call stays
    // pending and interrupts the wait at once, rather than being lost between the check above and
    // the wait.
    const int ready = ::ppoll(&waiting, 1, timeoutMs < 0 ? nullptr : &limit,
                              g_handlersInstalled ? &g_waitMask : nullptr);
    // EINTR means a signal came in: the call returns false without an error, and the caller's loop
    // then sees StopRequested.
    if (ready < 0 && errno != EINTR) Raise("poll");
    // A datagram that arrives together with a stop request is not reported as readable.
    return ready > 0 && !StopRequested();
}

bool UdpSocket::Receive(std::uint8_t* buffer, std::size_t size, std::size_t& length,
                        Endpoint& from) {
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC: the datagram's real length even when the buffer is smaller.
    const ssize_t received = ::recvfrom(native_->fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (received < 0) {
        // An empty queue or an interruption is not an error; the call returns false and the caller
        // goes on. MSG_DONTWAIT keeps the call from blocking.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
        Raise("recvfrom");
    }
    // With MSG_TRUNC, received can exceed size: a 100-byte datagram read into a 64-byte buffer
    // reports 100.
    length = static_cast<std::size_t>(received);
    from.address = sender.sin_addr.s_addr;
    from.port = ntohs(sender.sin_port);
    return true;
}

void UdpSocket::Send(const Endpoint& to, const std::uint8_t* data, std::size_t size) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = to.address;
    address.sin_port = htons(to.port);
    const ssize_t sent = ::sendto(native_->fd, data, size, 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) Raise("sendto " + ToText(to));
}

}  // namespace device
