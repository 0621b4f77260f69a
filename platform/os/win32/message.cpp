// Message texts from the system's message table, read as UTF-16 so that a
// German system's umlauts arrive whole.
// os.h first: the system header defines the error codes as macros.
#include "os.h"
#include "system_code.h"

#include <windows.h>

#include <memory>
#include <string_view>

#include "wide_text.h"

namespace os {

namespace {
std::string MessageOf(unsigned long code) {
    wchar_t* buffer = nullptr;
    // IGNORE_INSERTS: there are no arguments to fill a "%1" in a text with.
    const ::DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owner(buffer, &::LocalFree);
    return win32::Utf8(std::wstring_view(buffer != nullptr ? buffer : L"", length));
}
}  // namespace

std::string SystemMessage(DWORD code) {
    return MessageOf(code);
}

SystemCode WindowsCode(unsigned long number, const char* name) {
    SystemCode code;
    code.number = static_cast<long>(number);
    code.name = name != nullptr ? name : "";
    code.text = MessageOf(number);
    while (!code.text.empty() &&
           (static_cast<unsigned char>(code.text.back()) <= ' ' || code.text.back() == '.'))
        code.text.pop_back();
    return code;
}

}  // namespace os
