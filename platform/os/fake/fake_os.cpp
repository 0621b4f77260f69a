/*
 * Plays the system services of os.h from the one State in Current. Most calls append their name to
 * calls and answer what the test scripted. GetIpAddrTable imitates the two-step size query and
 * fill, with scripted failures and false sizes and counts. Reset clears this state and the
 * scripted path together.
 */
#include "fake_os.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "dotted_decimal.h"
#include "fake_route.h"

namespace os::fake {

State& Current() {
    static State state;
    return state;
}

void Reset() {
    // ResetPath also resets the scripted route, so one Reset covers both.
    Current() = State{};
    ResetPath();
}

MIB_IPADDRROW Row(DWORD index, const char* address, const char* mask, DWORD broadcast,
                  DWORD reassembly) {
    MIB_IPADDRROW row{};
    // Text that does not parse becomes 0 rather than stopping the test's setup.
    row.dwAddr = ParseDottedDecimal(address).value_or(0);
    row.dwIndex = index;
    row.dwMask = ParseDottedDecimal(mask).value_or(0);
    row.dwBCastAddr = broadcast;
    row.dwReasmSize = reassembly;
    row.wType = 1;
    return row;
}

}  // namespace os::fake

namespace os {

using fake::Current;

SystemKind ThisSystem() {
    return Current().system;
}

SocketsResult StartSockets() {
    auto& s = Current();
    s.calls.push_back("StartSockets");
    ++s.socketsStarts;
    return s.sockets;
}

NetworkResult ReadNetworkPresence() {
    auto& s = Current();
    s.calls.push_back("ReadNetworkPresence");
    return s.network;
}

InternetResult ReadInternetState() {
    auto& s = Current();
    s.calls.push_back("ReadInternetState");
    return s.internet;
}

EchoResult Echo(IPAddr destination, DWORD timeoutMs) {
    auto& s = Current();
    {
        // A continuous test sends the device's and the gateway's echo at once.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        s.calls.push_back("Echo");
        s.echoDestinations.push_back(destination);
        s.echoTimeouts.push_back(timeoutMs);
    }
    // onEcho runs outside the lock, after the call has been recorded.
    if (s.onEcho) s.onEcho();
    EchoResult result = s.echo;
    // A reply without a sender gets the destination; a timed-out or unsent echo keeps from empty.
    if (result.sent && !result.from && result.outcome != EchoOutcome::TimedOut)
        result.from = destination;
    return result;
}

DWORD GetIpAddrTable(MIB_IPADDRTABLE* table, ULONG* size, BOOL order) {
    auto& s = Current();
    s.calls.push_back("GetIpAddrTable");
    ++s.tableQueries;
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    // Room for at least one row even when the table is empty: with no rows, needed is the header
    // plus one row.
    const ULONG needed =
        kIpAddrTableHeaderSize +
        static_cast<ULONG>(std::max<std::size_t>(s.table.rows.size(), 1) * sizeof(MIB_IPADDRROW));
    // The size query comes without a buffer, the second with one.
    if (table == nullptr && s.table.firstResult != ERROR_INSUFFICIENT_BUFFER)
        return s.table.firstResult;
    // This override applies only to the call that brings a buffer; a scripted size-query failure
    // was checked first.
    if (table != nullptr && s.table.secondOverride) return s.table.secondResult;
    if (table == nullptr || *size < needed) {
        *size = s.table.claimedSize != 0 ? s.table.claimedSize : needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::vector<MIB_IPADDRROW> rows = s.table.rows;
    if (order) {
        std::sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
            const auto* pa = reinterpret_cast<const unsigned char*>(&a.dwAddr);
            const auto* pb = reinterpret_cast<const unsigned char*>(&b.dwAddr);
            return std::lexicographical_compare(pa, pa + 4, pb, pb + 4);
        });
    }
    auto* bytes = reinterpret_cast<unsigned char*>(table);
    // With claimedEntries set, the stored count can disagree with the number of rows actually
    // copied.
    const DWORD count =
        s.table.claimedEntries != 0 ? s.table.claimedEntries : static_cast<DWORD>(rows.size());
    std::memcpy(bytes, &count, sizeof count);
    if (!rows.empty())
        std::memcpy(bytes + kIpAddrTableHeaderSize, rows.data(), rows.size() * sizeof rows[0]);
    return NO_ERROR;
}

std::string SystemMessage(DWORD code) {
    auto& s = Current();
    s.calls.push_back("SystemMessage");
    const auto found = s.messages.find(code);
    // An unknown code gives an empty string.
    return found != s.messages.end() ? found->second : std::string();
}

std::string InterfaceName(DWORD index) {
    // InterfaceName and ComputerName are not logged in calls.
    const auto& names = Current().interfaceNames;
    const auto found = names.find(index);
    return found != names.end() ? found->second : std::string();
}

std::string ComputerName() {
    return Current().computerName;
}

}  // namespace os
