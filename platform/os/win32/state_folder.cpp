/*
 * Gives the Linkwart folder under %LOCALAPPDATA% as UTF-8, or an empty string when that variable
 * is unset or empty, or when converting it gives no characters.
 */
#include "state_folder.h"

#include <windows.h>

#include <cstdlib>

namespace os {

std::string StateFolder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == L'\0') return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, local, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string text(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, local, -1, text.data(), bytes, nullptr, nullptr);
    // The byte count includes the terminating null, so it is cut off before the suffix is added.
    text.resize(static_cast<std::size_t>(bytes - 1));
    return text + "\\Linkwart";
}

}  // namespace os
