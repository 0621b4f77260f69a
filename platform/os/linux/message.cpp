// Texts for the codes this layer's address table returns: the C library's
// text for the errno each stands for, in the user's language.
#include <cerrno>

#include "errno_code.h"
#include "os.h"

namespace os {

std::string SystemMessage(DWORD code) {
    switch (code) {
        case ERROR_NOT_ENOUGH_MEMORY:
            return ErrnoCode(ENOMEM).text;
        case ERROR_NOT_SUPPORTED:
            return ErrnoCode(EOPNOTSUPP).text;
        case ERROR_INVALID_PARAMETER:
            return ErrnoCode(EINVAL).text;
        case ERROR_INSUFFICIENT_BUFFER:
            return ErrnoCode(ENOBUFS).text;
        default:
            return std::string();
    }
}

}  // namespace os
