// A datagram client: one unbound IPv4 UDP socket while Active.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "endpoint.h"
#include "os.h"

// Errors the client raises; what() is the text the user sees.
class EIdException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Socket Error # <code>" CR LF "<description of the code>". Beside the
// message: what the failure means, and the code in the system's terms.
class EIdSocketError : public EIdException {
  public:
    // systemText: the system's own text for the code where the description
    // is not it (empty where the system has none); unset when the
    // description is the system's text.
    EIdSocketError(int code, const std::string& description,
                   os::SocketFailure failure = os::SocketFailure::Other, std::string name = {},
                   std::optional<std::string> systemText = std::nullopt);
    int LastError() const { return code_; }
    os::SocketFailure Failure() const { return failure_; }
    // errno or the Windows Sockets error, its name and the description.
    os::SystemCode System() const;

  private:
    int code_;
    std::string systemText_;
    os::SocketFailure failure_;
    std::string name_;
};

// "Cannot allocate socket.": activating the client gave no socket. Beside
// the message: why (a sockets layer that did not start when the client was
// created, or the system's refusal).
class EIdNoSocketError : public EIdException {
  public:
    explicit EIdNoSocketError(os::SocketUnavailable why);
    const os::SocketUnavailable& Why() const { return why_; }

  private:
    os::SocketUnavailable why_;
};

// The sockets library could not be loaded when the client was created.
class EIdWinsockStubError : public EIdException {
  public:
    using EIdException::EIdException;
};

// What ReceiveFrom read.
struct TIdReceived {
    // A flood of strangers' datagrams in the wait must not grow the finding
    // without bound: the first few are named, all of them counted.
    static constexpr std::size_t kNamedDropped = 8;

    bool received = false;  // a datagram from the expected sender came
    int length = 0;         // its length; 0 for an empty one
    os::Endpoint sender;
    std::vector<os::Endpoint> dropped;  // the first datagrams from anyone else, in arrival order
    std::size_t droppedCount = 0;       // every datagram from anyone else

    void Drop(const os::Endpoint& stranger) {
        ++droppedCount;
        if (dropped.size() < kNamedDropped) dropped.push_back(stranger);
    }
};

class TIdUDPClient {
  public:
    // Starts the sockets layer for the client's whole life (on Windows,
    // Winsock 2.2 from WS2_32.DLL). Raises EIdWinsockStubError when the
    // library cannot be loaded.
    TIdUDPClient();
    ~TIdUDPClient();
    TIdUDPClient(const TIdUDPClient&) = delete;
    TIdUDPClient& operator=(const TIdUDPClient&) = delete;

    bool Active() const;
    // true: opens the socket unless one is open (EIdNoSocketError).
    // false: shuts it down and closes it; never raises.
    void SetActive(bool active);

    std::string Host() const { return host_; }
    void SetHost(const std::string& host) { host_ = host; }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    bool BroadcastEnabled() const { return broadcastEnabled_; }
    void SetBroadcastEnabled(bool enabled) { broadcastEnabled_ = enabled; }

    // Sends size bytes as one datagram to a dotted-decimal address (every
    // group decimal, no name lookup). Raises on every failure.
    void SendBuffer(const std::string& host, int port, const std::uint8_t* buffer,
                    std::size_t size);
    // The same to an address already read.
    void SendBuffer(const os::Endpoint& to, const std::uint8_t* buffer, std::size_t size);
    // Waits once up to timeoutMs for a datagram; 0 when none came or the wait
    // failed. Otherwise reads one datagram and returns its length; raises on
    // every failure of the read, a datagram longer than the buffer included.
    int ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs);
    // Waits up to timeoutMs from now for a datagram from host (dotted
    // decimal) and port. A datagram from anyone else is read, dropped and
    // listed, and the wait goes on to the same deadline. Raises as
    // ReceiveBuffer for every failure of a read, except a stranger's
    // datagram that is longer than the buffer, which is dropped too.
    TIdReceived ReceiveFrom(const std::string& host, int port, std::uint8_t* buffer,
                            std::size_t size, int timeoutMs);
    // The same from an address already read.
    TIdReceived ReceiveFrom(const os::Endpoint& expected, std::uint8_t* buffer, std::size_t size,
                            int timeoutMs);
    // The same without a wait, for a caller whose wait (TIdUDPWaitSet) found
    // the socket readable: reads until the expected datagram or nothing
    // waits (at most kReadsAtOnce datagrams). A failure is put in failed
    // instead of raised: for a device that does not listen, a port
    // unreachable is the ordinary case, not an exceptional one.
    static constexpr int kReadsAtOnce = 64;
    TIdReceived ReceiveWaiting(const os::Endpoint& expected, std::uint8_t* buffer, std::size_t size,
                               std::optional<EIdSocketError>& failed);

    struct Native;

  private:
    friend class TIdUDPWaitSet;
    std::string host_;
    int port_ = 0;
    bool broadcastEnabled_ = false;
    std::unique_ptr<Native> native_;
};

// One wait for many clients at once, without a thread or a poll list per
// client: each open client is watched with a tag of the caller's, and Wait
// names the tags of those with a datagram or an error to read (ReceiveFrom
// with no wait then reads it). Linux: epoll; Windows: select over them all.
// A client is unwatched before its socket closes (SetActive(false)); the
// set must not outlive a watched client's socket. One thread uses a set.
class TIdUDPWaitSet {
  public:
    TIdUDPWaitSet();
    ~TIdUDPWaitSet();
    TIdUDPWaitSet(const TIdUDPWaitSet&) = delete;
    TIdUDPWaitSet& operator=(const TIdUDPWaitSet&) = delete;

    // The client's socket as it is open now; nothing for an inactive one.
    void Watch(TIdUDPClient& client, std::uint64_t tag);
    void Unwatch(TIdUDPClient& client);
    // Another socket of the caller's in the same wait, named by tag when
    // readable: the echoes' (os::EchoBatch::AnswerSocket). false where the
    // system cannot hold it here (Windows: select takes only the clients'
    // sockets) or it is none (-1). It stays watched for the set's life, so
    // it must stay open as long.
    bool WatchSocket(int socket, std::uint64_t tag);
    // Waits up to timeoutMs (a failed wait counts as nothing).
    void Wait(int timeoutMs, std::vector<std::uint64_t>& ready);

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};
