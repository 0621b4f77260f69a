// The system's dialogs for the name of a file to save or to open.
#include <windows.h>

#include <commdlg.h>

#include <vector>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

namespace {

// Pairs of description and patterns, each ended by a zero, the list by
// another.
std::wstring FilterOf(const std::string& text) {
    // Builds the dialog's filter list from the backend's file types. One type described as
    // "Pictures" with patterns "*.png" gives "Pictures\0*.png\0\0". With no types the string holds
    // only the closing zero, and RequestFor then passes no filter at all.
    std::wstring filter;
    for (const backend::FileType& type : backend::FileTypesOf(text)) {
        filter += win32::Wide(type.description);
        filter += L'\0';
        filter += win32::Wide(type.patterns);
        filter += L'\0';
    }
    filter += L'\0';
    return filter;
}

// What both dialogs ask alike; the strings it points to are the caller's
// and outlive it.
OPENFILENAMEW RequestFor(const TForm* owner, const std::wstring& filter, std::vector<wchar_t>& file,
                         const std::wstring& title) {
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner != nullptr ? win32::Handle(*owner) : nullptr;
    // A size of 1 means FilterOf found no types. Passing that lone zero would give the dialog an
    // empty list, so it gets none.
    request.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    // The filter index counts from 1, so this selects the first description and pattern pair.
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    // The size is counted in characters, not bytes, which matches the wide-character buffer.
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrTitle = title.empty() ? nullptr : title.c_str();
    request.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    return request;
}

}  // namespace

std::optional<std::string> backend::RunSaveDialog(const TSaveDialog& dialog) {
    const std::wstring filter = FilterOf(dialog.Filter());
    // The buffer is zero-filled so that a proposed name copied into it stays terminated. The
    // dialog writes the chosen path back into this same buffer.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring proposed = win32::Wide(dialog.FileName());
    // At most size minus 1 characters are copied, so the last element stays zero. A longer
    // proposed name is cut short.
    proposed.copy(file.data(), std::min(proposed.size(), file.size() - 1));
    const std::wstring title = win32::Wide(dialog.Title());
    const std::wstring extension = win32::Wide(dialog.DefaultExt());

    OPENFILENAMEW request = RequestFor(dialog.Owner(), filter, file, title);
    // The dialog adds this extension when the user types a name without one.
    request.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    request.Flags |= OFN_OVERWRITEPROMPT;
    // Cancelling and failing both return false, so both give nullopt.
    if (!::GetSaveFileNameW(&request)) return std::nullopt;
    return win32::Utf8(file.data());
}

std::optional<std::string> backend::RunOpenDialog(const TOpenDialog& dialog) {
    const std::wstring filter = FilterOf(dialog.Filter());
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring title = win32::Wide(dialog.Title());
    const std::wstring folder = win32::Wide(dialog.InitialDir());

    OPENFILENAMEW request = RequestFor(dialog.Owner(), filter, file, title);
    // With no folder given, the system chooses where the dialog opens.
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.Flags |= OFN_FILEMUSTEXIST;
    if (!::GetOpenFileNameW(&request)) return std::nullopt;
    return win32::Utf8(file.data());
}
