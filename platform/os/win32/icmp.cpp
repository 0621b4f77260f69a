// ICMP echo through the system's ICMP service, its results translated.
#include "os.h"

#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>

#include <icmpapi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "icmp_win32.h"
#include "system_code.h"
#include "wide_text.h"

namespace os {

namespace {

// Deleter for IcmpHandle, so the handle from IcmpCreateFile is closed on every return from Echo,
// including the early returns.
struct HandleCloser {
    void operator()(::HANDLE handle) const { ::IcmpCloseHandle(handle); }
};
using IcmpHandle = std::unique_ptr<std::remove_pointer_t<::HANDLE>, HandleCloser>;

// Gives the macro name of an IP Helper status, or of the few Windows errors that IcmpCreateFile
// and IcmpSendEcho also report; any other code gives null, which both IpStatusCode and WindowsCode
// turn into an empty name.
const char* IpStatusName(unsigned long status) {
    switch (status) {
        case IP_BUF_TOO_SMALL:
            return "IP_BUF_TOO_SMALL";
        case IP_DEST_NET_UNREACHABLE:
            return "IP_DEST_NET_UNREACHABLE";
        case IP_DEST_HOST_UNREACHABLE:
            return "IP_DEST_HOST_UNREACHABLE";
        case IP_DEST_PROT_UNREACHABLE:
            return "IP_DEST_PROT_UNREACHABLE";
        case IP_DEST_PORT_UNREACHABLE:
            return "IP_DEST_PORT_UNREACHABLE";
        case IP_NO_RESOURCES:
            return "IP_NO_RESOURCES";
        case IP_HW_ERROR:
            return "IP_HW_ERROR";
        case IP_PACKET_TOO_BIG:
            return "IP_PACKET_TOO_BIG";
        case IP_REQ_TIMED_OUT:
            return "IP_REQ_TIMED_OUT";
        case IP_BAD_REQ:
            return "IP_BAD_REQ";
        case IP_BAD_ROUTE:
            return "IP_BAD_ROUTE";
        case IP_TTL_EXPIRED_TRANSIT:
            return "IP_TTL_EXPIRED_TRANSIT";
        case IP_TTL_EXPIRED_REASSEM:
            return "IP_TTL_EXPIRED_REASSEM";
        case IP_PARAM_PROBLEM:
            return "IP_PARAM_PROBLEM";
        case IP_SOURCE_QUENCH:
            return "IP_SOURCE_QUENCH";
        case IP_BAD_DESTINATION:
            return "IP_BAD_DESTINATION";
        case IP_GENERAL_FAILURE:
            return "IP_GENERAL_FAILURE";
        case ERROR_ACCESS_DENIED:
            return "ERROR_ACCESS_DENIED";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "ERROR_NOT_ENOUGH_MEMORY";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "ERROR_TOO_MANY_OPEN_FILES";
        case ERROR_INVALID_PARAMETER:
            return "ERROR_INVALID_PARAMETER";
        default:
            return nullptr;
    }
}

// Wine 8 exports GetIpErrorString only as a stub that raises an exception
// when called: there, a timed-out echo would end the program.
bool IpErrorStringWorks() {
    // A function-local static, so the export probe runs only once per process; a null lookup means
    // GetIpErrorString can be called.
    static const bool works =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
    return works;
}

// An IP status with the IP Helper's own text for it; another code with the
// system's message.
SystemCode IpStatusCode(unsigned long status) {
    // Codes outside the IP status range, such as ERROR_ACCESS_DENIED (5, far below
    // IP_STATUS_BASE), take the system's message instead.
    if (status < IP_STATUS_BASE || status > IP_GENERAL_FAILURE)
        return WindowsCode(status, IpStatusName(status));
    SystemCode code;
    code.number = static_cast<long>(status);
    code.name = IpStatusName(status) != nullptr ? IpStatusName(status) : "";
    // The size passes in the buffer's room in wide characters and may be changed by the call.
    std::array<wchar_t, 256> text{};
    ::DWORD size = static_cast<::DWORD>(text.size());
    // When the call fails or is skipped, the code keeps its number and name with an empty text.
    if (IpErrorStringWorks() && ::GetIpErrorString(status, text.data(), &size) == NO_ERROR) {
        code.text = win32::Utf8(text.data());
        // Trailing whitespace, line ends and periods are removed, so a text ending in ".\r\n" ends
        // at the last word.
        while (!code.text.empty() &&
               (static_cast<unsigned char>(code.text.back()) <= ' ' || code.text.back() == '.'))
            code.text.pop_back();
    }
    return code;
}

// What a reply record's status says.
EchoOutcome OutcomeOfStatus(unsigned long status) {
    // Both TTL statuses become one outcome; any status without its own case, such as IP_BAD_ROUTE
    // in a record, becomes OtherError.
    switch (status) {
        case IP_SUCCESS:
            return EchoOutcome::Replied;
        case IP_DEST_NET_UNREACHABLE:
            return EchoOutcome::NetUnreachable;
        case IP_DEST_HOST_UNREACHABLE:
            return EchoOutcome::HostUnreachable;
        case IP_DEST_PROT_UNREACHABLE:
            return EchoOutcome::ProtocolUnreachable;
        case IP_DEST_PORT_UNREACHABLE:
            return EchoOutcome::PortUnreachable;
        case IP_TTL_EXPIRED_TRANSIT:
        case IP_TTL_EXPIRED_REASSEM:
            return EchoOutcome::TtlExpired;
        case IP_REQ_TIMED_OUT:
            return EchoOutcome::TimedOut;
        default:
            return EchoOutcome::OtherError;
    }
}

// Why IcmpSendEcho returned no reply at all.
EchoOutcome OutcomeOfFailure(unsigned long error) {
    // Unlike a reply's status, an unreachable code here came with no reply at all, so it counts as
    // having no route.
    switch (error) {
        case IP_DEST_NET_UNREACHABLE:  // the stack itself knows no way there
        case IP_DEST_HOST_UNREACHABLE:
        case IP_BAD_ROUTE:
            return EchoOutcome::NoRoute;
        case ERROR_ACCESS_DENIED:  // a firewall rule
            return EchoOutcome::Prohibited;
        case IP_NO_RESOURCES:
        case ERROR_NOT_ENOUGH_MEMORY:
            return EchoOutcome::NoResources;
        default:
            return EchoOutcome::Failed;
    }
}

}  // namespace

// Denial at open time is NotPermitted, while denial from the send is Prohibited.
EchoResult OpenFailureOf(unsigned long error) {
    EchoResult result;
    result.outcome = error == ERROR_ACCESS_DENIED ? EchoOutcome::NotPermitted
                     : error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_TOO_MANY_OPEN_FILES
                         ? EchoOutcome::NoResources
                         : EchoOutcome::Failed;
    result.code = WindowsCode(error, IpStatusName(error));
    return result;
}

std::size_t EchoReplySize() {
    // The system's reply record is larger than ours (and differs between 32
    // and 64 bits); it needs room for itself and an ICMP error's quote.
    constexpr std::size_t kErrorQuote = 8 + 60 + 8;  // ICMP header, IP header, quoted bytes
    // The quote is 76 bytes, so the size is the record plus 84 bytes, but never under 128; with a
    // 40-byte record the sum is 124, and 128 is used.
    return std::max<std::size_t>(sizeof(::ICMP_ECHO_REPLY) + kErrorQuote + 8, 128);
}

EchoResult Echo(IPAddr destination, DWORD timeoutMs) {
    // Each echo opens and closes its own handle.
    const ::HANDLE opened = ::IcmpCreateFile();
    if (opened == INVALID_HANDLE_VALUE) return OpenFailureOf(::GetLastError());
    const IcmpHandle handle(opened);
    std::vector<unsigned char> replies(EchoReplySize());
    unsigned char noData = 0;  // some versions refuse a null pointer even for no data
    ::SetLastError(0);
    const ::DWORD count =
        ::IcmpSendEcho(handle.get(), destination, &noData, 0, nullptr, replies.data(),
                       static_cast<::DWORD>(replies.size()), timeoutMs);
    // GetLastError is read straight after the call, before anything else can overwrite it, and
    // only when no reply came.
    return ResultOfReplies(count, count == 0 ? ::GetLastError() : 0, replies.data());
}

EchoResult ResultOfReplies(unsigned long count, unsigned long error, const unsigned char* replies) {
    EchoResult result;
    // A zero count with error 0 or IP_REQ_TIMED_OUT means the request went out, so sent is true;
    // any other error leaves sent unset and maps the error through OutcomeOfFailure.
    if (count == 0) {
        if (error == 0 || error == IP_REQ_TIMED_OUT) {
            result.sent = true;
            result.outcome = EchoOutcome::TimedOut;
            result.code = IpStatusCode(IP_REQ_TIMED_OUT);
        } else {
            result.outcome = OutcomeOfFailure(error);
            result.code = IpStatusCode(error);
        }
        return result;
    }
    ::ICMP_ECHO_REPLY first;
    // The record is copied because the byte buffer need not be aligned for the reply structure.
    std::memcpy(&first, replies, sizeof first);
    result.sent = true;
    result.outcome = OutcomeOfStatus(first.Status);
    result.from = first.Address;
    // A TTL of 0 leaves ttl unset.
    if (first.Options.Ttl != 0) result.ttl = first.Options.Ttl;
    // A successful reply carries no code.
    if (first.Status != IP_SUCCESS) result.code = IpStatusCode(first.Status);
    return result;
}

}  // namespace os
