// A screen reader's view of windows, from a process of its own: reads each
// window's client object through Microsoft Active Accessibility (oleacc),
// as screen readers do, and prints one line per window:
//
//   ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>VALUE
//
// UTF-8; backslash, tab and line end inside a text as \\, \t and \n (CR
// dropped). A window that gives no object prints "error 0x..." instead.
//
// Usage: accessible_reader HWND...   (handles as decimal numbers)
#include <windows.h>

#include <oleacc.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, UINT length) {
    if (length == 0) return std::string();
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                          nullptr);
    return out;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// The BSTR a property getter hands over, freed when this goes.
class Text {
  public:
    Text() = default;
    ~Text() { ::SysFreeString(text_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR* Out() { return &text_; }
    std::string Utf8Text() const {
        return text_ != nullptr ? Utf8(text_, ::SysStringLen(text_)) : "";
    }

  private:
    BSTR text_ = nullptr;
};

std::string Read(HWND window) {
    IAccessible* object = nullptr;
    const HRESULT found =
        ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                     __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(found) || object == nullptr) {
        char line[32];
        wsprintfA(line, "error 0x%08lx", static_cast<unsigned long>(found));
        return line;
    }
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role;
    ::VariantInit(&role);
    Text name;
    Text description;
    Text value;
    object->get_accRole(self, &role);
    object->get_accName(self, name.Out());
    object->get_accDescription(self, description.Out());
    object->get_accValue(self, value.Out());
    object->Release();
    const long roleNumber = role.vt == VT_I4 ? role.lVal : -1;
    ::VariantClear(&role);
    return std::to_string(roleNumber) + "\t" + Escaped(name.Utf8Text()) + "\t" +
           Escaped(description.Utf8Text()) + "\t" + Escaped(value.Utf8Text());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        const char usage[] = "usage: accessible_reader HWND...\n";
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), usage, sizeof usage - 1, &written, nullptr);
        return 2;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const auto handle = static_cast<std::uintptr_t>(std::strtoull(argv[i], nullptr, 10));
        out += Read(reinterpret_cast<HWND>(handle)) + "\n";
    }
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()),
                &written, nullptr);
    ::CoUninitialize();
    return 0;
}
