// Linux only, for the programs' entry points: the echo's privilege is used
// and given up before anything else runs.
#pragma once

#include <cstddef>

namespace os {

// Call first thing in main(), while the process has one thread and before
// the toolkit exists (it loads plugins that the user's environment names).
// Where this user may not open an ICMP datagram ("ping") socket, opens up to
// `count` raw ICMP sockets, one for each echo that may run at the same time,
// with CAP_NET_RAW raised only for those calls; the echo check uses them for
// the rest of the program's life. Then clears CAP_NET_RAW from the permitted,
// effective and inheritable sets for good: nothing the process runs later
// can raise it again. Where the ping socket is allowed the capability is
// dropped without ever being raised. Runs once; later calls change nothing.
void PrepareEchoSockets(std::size_t count);

}  // namespace os
