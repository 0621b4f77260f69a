// Windows only: the parts of the echo that the batch of echoes shares.
#pragma once

#include <cstddef>

#include "os.h"

namespace os {

// Why IcmpCreateFile gave no handle (its GetLastError).
EchoResult OpenFailureOf(unsigned long error);
// Room for one reply record and an ICMP error's quote.
std::size_t EchoReplySize();
// The result of a request: count replies in the buffer (IcmpSendEcho's or
// IcmpParseReplies' count), or, with none, the GetLastError after it.
EchoResult ResultOfReplies(unsigned long count, unsigned long error, const unsigned char* replies);

}  // namespace os
