// Tooltips, accessible texts, the context menu and the clipboard: the shared
// state of the stand-ins; each backend shows it its own way.
#include "backend.h"
#include "vcl.h"

void TControl::SetHint(const std::string& hint) {
    // An unchanged hint skips the backend. While hints are off, the text is only stored;
    // SetShowHint(true) applies it later.
    if (hint == hint_) return;
    hint_ = hint;
    if (showHint_) backend::ApplyToolTip(*native_, hint_);
}

void TControl::SetShowHint(bool show) {
    showHint_ = show;
    // This always reaches the backend, even without a change. Hiding passes empty text, which
    // removes the tooltip.
    backend::ApplyToolTip(*native_, showHint_ ? hint_ : std::string());
}

void TControl::SetAccessibleText(const std::string& name, const std::string& description) {
    if (name == accessibleName_ && description == accessibleDescription_) return;
    accessibleName_ = name;
    accessibleDescription_ = description;
    backend::ApplyAccessibleText(*native_, name, description);
}

void TPopupMenu::Click(std::size_t index) const {
    // at() throws std::out_of_range for an index past the last item instead of reading beyond it.
    const TMenuItem& item = items_.at(index);
    TApplication::Dispatch([&item] {
        if (item.OnClick) item.OnClick();
    });
}

void TForm::SetPopupMenu(TPopupMenu* menu) {
    popupMenu_ = menu;
    backend::ApplyPopupMenu(*this, menu);
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

void TClipboard::SetAsText(const std::string& text) {
    backend::SetClipboardText(text);
}

std::string TClipboard::AsText() const {
    return backend::ClipboardText();
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

void TScreen::SetCursor(TCursor cursor) {
    // Setting the cursor already in effect does nothing, so the backend sees only changes. Only
    // crHourGlass counts as busy.
    if (cursor == cursor_) return;
    cursor_ = cursor;
    backend::ShowBusyPointer(cursor_ == TCursor::crHourGlass);
}
