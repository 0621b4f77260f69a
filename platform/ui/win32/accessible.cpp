// What a screen reader reads for a control through Microsoft Active
// Accessibility: the control answers WM_GETOBJECT for its client area with
// an object of its own that gives the control's accessible name and
// description and leaves everything else (place, state, value, focus) to
// the system's standard object for the window.
//
// Wine's dynamic annotation (IAccPropServices) is a stub, and the standard
// proxy names an edit box by its text: an object of our own is what is read
// the same on Windows and under Wine.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

// Interface ids by __uuidof: oleacc's import library also exports the name
// IID_IAccessible, as a function stub, and the linker may pick that.

namespace {

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// A counted reference to a COM object, released when it goes.
struct ReleaseInterface {
    void operator()(IUnknown* object) const { object->Release(); }
};
using StandardObject = std::unique_ptr<IAccessible, ReleaseInterface>;

HRESULT CopyText(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (text.empty()) return S_FALSE;  // MSAA: no such property
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

namespace win32 {

class AccessibleControl final : public IAccessible {
  public:
    AccessibleControl(HWND window, long role) : window_(window), role_(role) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(::CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard))))
            standard_.reset(standard);
    }
    AccessibleControl(const AccessibleControl&) = delete;
    AccessibleControl& operator=(const AccessibleControl&) = delete;

    // Sets the texts; true for each that changed.
    std::pair<bool, bool> SetTexts(std::wstring name, std::wstring description) {
        const bool nameChanged = name != name_;
        const bool descriptionChanged = description != description_;
        name_ = std::move(name);
        description_ = std::move(description);
        return {nameChanged, descriptionChanged};
    }

    // The control is going: readers that still hold the object get errors
    // from now on, and the system lets go of their connections.
    void Disconnect() {
        window_ = nullptr;
        standard_.reset();
        ::CoDisconnectObject(static_cast<IAccessible*>(this), 0);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: readers use the interface's own methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: the texts and the role of our own.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (window_ == nullptr) return CO_E_OBJNOTCONNECTED;
        if (!IsSelf(child)) return Standard()->get_accName(child, name);
        return CopyText(name_, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (window_ == nullptr) return CO_E_OBJNOTCONNECTED;
        if (!IsSelf(child)) return Standard()->get_accDescription(child, description);
        return CopyText(description_, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (window_ == nullptr) return CO_E_OBJNOTCONNECTED;
        if (!IsSelf(child) || role_ == 0) return Standard()->get_accRole(child, role);
        if (role == nullptr) return E_INVALIDARG;
        ::VariantInit(role);
        role->vt = VT_I4;
        role->lVal = role_;
        return S_OK;
    }

    // The rest as the system's standard object for the window says.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return Connected() ? Standard()->get_accParent(parent) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return Connected() ? Standard()->get_accChildCount(count) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return Connected() ? Standard()->get_accChild(child, out) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Connected() ? Standard()->get_accValue(child, value) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return Connected() ? Standard()->get_accState(child, state) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return Connected() ? Standard()->get_accHelp(child, help) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return Connected() ? Standard()->get_accHelpTopic(file, child, topic)
                           : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return Connected() ? Standard()->get_accKeyboardShortcut(child, shortcut)
                           : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return Connected() ? Standard()->get_accFocus(focus) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return Connected() ? Standard()->get_accSelection(selection) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return Connected() ? Standard()->get_accDefaultAction(child, action) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return Connected() ? Standard()->accSelect(flags, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return Connected() ? Standard()->accLocation(left, top, width, height, child)
                           : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return Connected() ? Standard()->accNavigate(direction, start, end) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return Connected() ? Standard()->accHitTest(left, top, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return Connected() ? Standard()->accDoDefaultAction(child) : CO_E_OBJNOTCONNECTED;
    }
    // The texts are the program's: a reader cannot change them.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return Connected() ? Standard()->put_accValue(child, value) : CO_E_OBJNOTCONNECTED;
    }

  private:
    ~AccessibleControl() = default;
    bool Connected() const { return window_ != nullptr && standard_ != nullptr; }
    IAccessible* Standard() const { return standard_.get(); }

    std::atomic<ULONG> references_{1};
    HWND window_;
    StandardObject standard_;  // released in Disconnect
    long role_;                // 0: the standard object's
    std::wstring name_;
    std::wstring description_;
};

void AccessibleControlRelease::operator()(AccessibleControl* object) const {
    object->Disconnect();
    object->Release();
}

ComApartment::ComApartment()
    : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
    if (initialized_) ::CoUninitialize();
}

std::optional<LRESULT> AnswerGetObject(const TControl::Native* control, WPARAM wParam,
                                       LPARAM lParam) {
    // The object id is a 32-bit value: on 64-bit Windows the upper half of
    // lParam is not to be trusted.
    if (control == nullptr || !control->accessible ||
        static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT))
        return std::nullopt;
    return ::LresultFromObject(__uuidof(IAccessible), wParam,
                               static_cast<IAccessible*>(control->accessible.get()));
}

}  // namespace win32

namespace {

// The system's own controls (edit box, button) get their object through a
// subclass; the lamp's window procedure answers for itself.
LRESULT CALLBACK AccessibleSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data) {
    if (message == WM_GETOBJECT) {
        if (const auto answer = win32::AnswerGetObject(
                reinterpret_cast<const TControl::Native*>(data), wParam, lParam))
            return *answer;
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, &AccessibleSubclass, id);
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Why a lamp is a graphic: it is a picture whose colour carries a state, not
// text and nothing to operate. The indicator role would fit the idea but
// screen readers announce it without its description; a graphic is read
// with name and description (NVDA, JAWS, Narrator). The system's controls
// say what they are too: not every system's standard object knows the
// button's class (Wine's calls it a client area).
long RoleOf(win32::ControlKind kind) {
    switch (kind) {
        case win32::ControlKind::Lamp:
            return ROLE_SYSTEM_GRAPHIC;
        case win32::ControlKind::Button:
            return ROLE_SYSTEM_PUSHBUTTON;
        case win32::ControlKind::Edit:
            return ROLE_SYSTEM_TEXT;
        case win32::ControlKind::Label:
            return ROLE_SYSTEM_STATICTEXT;
        case win32::ControlKind::PaintBox:
            return ROLE_SYSTEM_GRAPHIC;
        case win32::ControlKind::ComboBox:
            return ROLE_SYSTEM_COMBOBOX;
        case win32::ControlKind::Memo:
            return ROLE_SYSTEM_TEXT;
        case win32::ControlKind::ProgressBar:
            return ROLE_SYSTEM_PROGRESSBAR;
        case win32::ControlKind::ListView:
            return ROLE_SYSTEM_LIST;
        case win32::ControlKind::CheckBox:
            return ROLE_SYSTEM_CHECKBUTTON;
    }
    return 0;
}

}  // namespace

void backend::ApplyAccessibleText(TControl::Native& control, const std::string& name,
                                  const std::string& description) {
    if (!control.accessible) {
        // The windows of our own classes answer for themselves.
        const bool ours = control.kind == win32::ControlKind::Lamp ||
                          control.kind == win32::ControlKind::PaintBox;
        control.accessible.reset(new win32::AccessibleControl(control.hwnd, RoleOf(control.kind)));
        if (!ours)
            ::SetWindowSubclass(control.hwnd, &AccessibleSubclass, 1,
                                reinterpret_cast<DWORD_PTR>(&control));
    }
    // A reader of plain window texts finds the lamp's name there too.
    if (control.kind == win32::ControlKind::Lamp || control.kind == win32::ControlKind::PaintBox)
        ::SetWindowTextW(control.hwnd, win32::Wide(name).c_str());
    const auto [nameChanged, descriptionChanged] =
        control.accessible->SetTexts(win32::Wide(name), win32::Wide(description));
    // A screen reader that shows the control now reads it again.
    if (nameChanged)
        ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control.hwnd, OBJID_CLIENT, CHILDID_SELF);
    if (descriptionChanged)
        ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, control.hwnd, OBJID_CLIENT, CHILDID_SELF);
}
