// The computer's name and interface names from the system itself.
#include "os.h"

#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <array>

#include "wide_text.h"

namespace os {

SystemKind ThisSystem() {
    return SystemKind::Windows;
}

std::string ComputerName() {
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
    ::DWORD size = static_cast<::DWORD>(name.size());
    if (!::GetComputerNameW(name.data(), &size)) return std::string();
    return win32::Utf8(std::wstring_view(name.data(), size));
}

std::string InterfaceName(DWORD index) {
    // The name the user sees in the network settings, such as "Ethernet".
    NET_LUID luid{};
    if (::ConvertInterfaceIndexToLuid(index, &luid) != NO_ERROR) return std::string();
    std::array<wchar_t, IF_MAX_STRING_SIZE + 1> alias{};
    if (::ConvertInterfaceLuidToAlias(&luid, alias.data(), alias.size()) != NO_ERROR)
        return std::string();
    return win32::Utf8(alias.data());
}

}  // namespace os
