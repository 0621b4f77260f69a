// A scripted stand-in for every service in os.h, for tests that must make the
// system answer in ways a real machine will not on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os.h"

namespace os::fake {

struct TableScript {
    std::vector<MIB_IPADDRROW> rows;
    DWORD firstResult = ERROR_INSUFFICIENT_BUFFER;  // result of the size query
    bool secondOverride = false;                    // when true, the second query returns
    DWORD secondResult = NO_ERROR;                  // secondResult instead of the table
    DWORD claimedEntries = 0;  // when not 0, the count stored in place of the real one
    ULONG claimedSize = 0;     // when not 0, the size the size query asks for
};

struct State {
    SystemKind system = SystemKind::Linux;
    SocketsResult sockets;
    NetworkResult network{true, {}};
    InternetResult internet{true, true, false, false, false, true, std::nullopt};
    // What the echo answers; a reply without a sender comes from the destination.
    EchoResult echo{EchoOutcome::Replied, true, std::nullopt, 64, {}, {}, {}};
    std::function<void()> onEcho;  // runs inside Echo (e.g. to look at the window)
    // A batch's echoes (echo_batch.h): these destinations never answer;
    // the others get `echo` at the batch's next collection.
    std::set<IPAddr> silentEchoes;
    std::map<DWORD, std::string> interfaceNames;
    std::string computerName = "testpc";
    TableScript table;
    std::map<DWORD, std::string> messages;  // SystemMessage texts

    // What was asked of the fake.
    int socketsStarts = 0;
    std::vector<IPAddr> echoDestinations;
    std::vector<DWORD> echoTimeouts;
    std::uint64_t batchEchoes = 0;  // requests sent by batches
    int tableQueries = 0;
    std::vector<std::string> calls;  // service names in call order
};

// The one fake system; Reset() before each test (the scripted path too).
State& Current();
void Reset();

// A row as the address table holds it, from host-order parts.
MIB_IPADDRROW Row(DWORD index, const char* address, const char* mask = "255.255.255.0",
                  DWORD broadcast = 1, DWORD reassembly = 65535);

}  // namespace os::fake
