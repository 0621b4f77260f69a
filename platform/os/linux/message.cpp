// Message texts for the codes this layer's services return, worded and
// ended as the system's own.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "os.h"

namespace os {

namespace {
struct Text {
    DWORD code;
    std::string_view text;
};
constexpr Text kTexts[] = {
    {NO_ERROR, "The operation completed successfully.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    // The ICMP echo's reasons: the texts ping shows for them.
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {WSAENOBUFS,
     "An operation on a socket could not be performed because the system lacked sufficient "
     "buffer space or because a queue was full.\r\n"},
    {IP_DEST_NET_UNREACHABLE, "Destination net unreachable.\r\n"},
    {IP_DEST_HOST_UNREACHABLE, "Destination host unreachable.\r\n"},
    {IP_DEST_PROT_UNREACHABLE, "Destination protocol unreachable.\r\n"},
    {IP_DEST_PORT_UNREACHABLE, "Destination port unreachable.\r\n"},
    {IP_REQ_TIMED_OUT, "Request timed out.\r\n"},
    {IP_TTL_EXPIRED_TRANSIT, "TTL expired in transit.\r\n"},
    {IP_GENERAL_FAILURE, "General failure.\r\n"},
};
}  // namespace

DWORD FormatMessageA(DWORD flags, const void* /*source*/, DWORD messageId, DWORD /*languageId*/,
                     char* buffer, DWORD size, void* /*arguments*/) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) return 0;
    const auto* found = std::find_if(std::begin(kTexts), std::end(kTexts),
                                     [messageId](const Text& t) { return t.code == messageId; });
    // No text for the code, or no room for it with its terminator.
    if (found == std::end(kTexts) || found->text.size() + 1 > size) return 0;
    std::memcpy(buffer, found->text.data(), found->text.size());
    buffer[found->text.size()] = '\0';
    return static_cast<DWORD>(found->text.size());
}

}  // namespace os
