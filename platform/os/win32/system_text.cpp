// Read as UTF-16 so that a German system's umlauts arrive whole.
#include "system_text.h"

#include <windows.h>

#include <memory>
#include <string_view>

#include "wide_text.h"

namespace win32 {

std::string SystemMessageText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // IGNORE_INSERTS: there are no arguments to fill a "%1" in a text with.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owner(buffer, &::LocalFree);
    return Utf8(std::wstring_view(buffer != nullptr ? buffer : L"", length));
}

std::string SystemText(unsigned long code) {
    std::string text = SystemMessageText(code);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

}  // namespace win32
