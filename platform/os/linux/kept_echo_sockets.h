// The raw ICMP sockets PrepareEchoSockets keeps, lent to one echo handle at
// a time.
#pragma once

#include <cstddef>

namespace os {

// One raw ICMP socket for one echo handle. A kept socket goes back to the
// pool when its loan ends; one opened on demand is closed.
class LentRawSocket {
  public:
    LentRawSocket() = default;
    LentRawSocket(int fd, std::size_t slot) : fd_(fd), slot_(slot) {}
    ~LentRawSocket();
    LentRawSocket(LentRawSocket&& other) noexcept;
    LentRawSocket& operator=(LentRawSocket&& other) noexcept;
    LentRawSocket(const LentRawSocket&) = delete;
    LentRawSocket& operator=(const LentRawSocket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    static constexpr std::size_t kOpenedOnDemand = ~std::size_t{0};

  private:
    void GiveBack();
    int fd_ = -1;
    std::size_t slot_ = kOpenedOnDemand;
};

struct RawSocketLoan {
    LentRawSocket socket;
    int error = 0;  // errno of why there is none (see echo_sockets.cpp)
};

// A raw ICMP socket for an echo, filtered to the ICMP types the echo reads
// and emptied of what arrived while it waited. After PrepareEchoSockets only
// the kept sockets are lent. A process that never called it (the tests, which
// run as root and move between network namespaces) gets a socket opened now
// with the privilege the process holds effective; nothing is raised for it.
RawSocketLoan BorrowRawSocket();

}  // namespace os
