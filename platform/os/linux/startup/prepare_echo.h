// Linux only, for the programs' entry points: the echo's privilege is used
// and given up before anything else runs.
#pragma once

#include <cstddef>

namespace os {

// Call first thing in main(), while the process has one thread and before
// the toolkit exists (it loads plugins that the user's environment names).
// Where this user may not open an ICMP datagram ("ping") socket, opens
// `rawSockets` raw ICMP sockets (at least one) with CAP_NET_RAW raised only
// for those calls. Every echo of the program shares them for the rest of its
// life, any number at the same time and from any thread: each raw ICMP
// socket receives every ICMP packet of the host anyway, and the echo sorts
// them by identifier and sequence. One is enough; a second only doubles the
// reading. Then clears CAP_NET_RAW from the permitted, effective and
// inheritable sets for good: nothing the process runs later can raise it
// again. Where the ping socket is allowed the capability is dropped without
// ever being raised. Runs once; later calls change nothing.
void PrepareEchoSockets(std::size_t rawSockets = 1);

}  // namespace os
