// Network presence: the system metric itself.
#include "os.h"

#include <windows.h>

namespace os {

NetworkResult ReadNetworkPresence() {
    NetworkResult result;
    // The metric carries no names.
    result.present = (::GetSystemMetrics(SM_NETWORK) & 1) != 0;
    return result;
}

}  // namespace os
