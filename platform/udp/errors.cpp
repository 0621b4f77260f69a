/*
 * Builds the messages of the client's socket and no-socket exceptions, and keeps the code, its
 * name and the system's text beside a socket error's message for System() to return.
 */
#include <utility>

#include "IdUDPClient.h"

EIdSocketError::EIdSocketError(int code, const std::string& description, os::SocketFailure failure,
                               std::string name, std::optional<std::string> systemText)
    : EIdException("Socket Error # " + std::to_string(code) + "\r\n" + description),
      code_(code),
      systemText_(systemText ? std::move(*systemText) : description),
      failure_(failure),
      name_(std::move(name)) {}

// The text is the description unless the maker passed the system's own text, which may be empty;
// SocketErrorOf always passes it.
os::SystemCode EIdSocketError::System() const {
    return {code_, name_, systemText_};
}

EIdNoSocketError::EIdNoSocketError(os::SocketUnavailable why)
    : EIdException("Cannot allocate socket."), why_(std::move(why)) {}
