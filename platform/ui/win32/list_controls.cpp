// The progress bar and the list of rows, as the system's common controls.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

// ---- TProgressBar ---------------------------------------------------------------------------

TProgressBar::TProgressBar(TForm& owner, std::string name, TRect bounds)
    : TControl(name, win32::CreateControl(owner, win32::ControlKind::ProgressBar, PROGRESS_CLASSW,
                                          0, 0, bounds, -1)) {
    NativeControl().control = this;
    ::SendMessageW(NativeControl().hwnd, PBM_SETRANGE32, 0, 1);
}

int TProgressBar::Max() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, PBM_GETRANGE, FALSE, 0));
}

void TProgressBar::SetMax(int max) {
    ::SendMessageW(NativeControl().hwnd, PBM_SETRANGE32, 0, std::max(1, max));
}

int TProgressBar::Position() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, PBM_GETPOS, 0, 0));
}

void TProgressBar::SetPosition(int position) {
    ::SendMessageW(NativeControl().hwnd, PBM_SETPOS,
                   static_cast<WPARAM>(std::clamp(position, 0, Max())), 0);
}

// ---- TListView ---------------------------------------------------------------------------------

TListView::TListView(TForm& owner, std::string name, TRect bounds, int tabOrder)
    : TControl(name,
               win32::CreateControl(owner, win32::ControlKind::ListView, WC_LISTVIEWW,
                                    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                    WS_EX_CLIENTEDGE, bounds, tabOrder)) {
    NativeControl().control = this;
    ::SendMessageW(NativeControl().hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
    const HWND hwnd = NativeControl().hwnd;
    while (::SendMessageW(hwnd, LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::wstring caption = win32::Wide(columns[c].Caption);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = caption.data();
        column.cx = NativeControl().form.ToDevice(columns[c].Width);
        column.iSubItem = static_cast<int>(c);
        ::SendMessageW(hwnd, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
}

std::vector<std::string> TListView::ColumnCaptions() const {
    const HWND hwnd = NativeControl().hwnd;
    std::vector<std::string> captions;
    for (int c = 0;; ++c) {
        wchar_t text[256] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = static_cast<int>(std::size(text));
        if (::SendMessageW(hwnd, LVM_GETCOLUMNW, static_cast<WPARAM>(c),
                           reinterpret_cast<LPARAM>(&column)) == FALSE)
            break;
        captions.push_back(win32::Utf8(text));
    }
    return captions;
}

void TListView::SetRows(const std::vector<std::vector<std::string>>& rows) {
    const HWND hwnd = NativeControl().hwnd;
    const int chosen = ItemIndex();
    ::SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(hwnd, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::wstring text = win32::Wide(rows[r][c]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(r);
            item.iSubItem = static_cast<int>(c);
            item.pszText = text.data();
            ::SendMessageW(hwnd, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, c == 0 ? 0 : r,
                           reinterpret_cast<LPARAM>(&item));
        }
    }
    ::SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(hwnd, nullptr, TRUE);
    SetItemIndex(chosen < static_cast<int>(rows.size()) ? chosen : -1);
}

std::vector<std::vector<std::string>> TListView::Rows() const {
    const HWND hwnd = NativeControl().hwnd;
    const std::size_t columns = ColumnCaptions().size();
    const auto count = static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < columns; ++c) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = static_cast<int>(c);
            item.pszText = text;
            item.cchTextMax = static_cast<int>(std::size(text));
            ::SendMessageW(hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(r),
                           reinterpret_cast<LPARAM>(&item));
            row.push_back(win32::Utf8(text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool TListView::CellShownInFull(int row, int column) const {
    const HWND hwnd = NativeControl().hwnd;
    if (row < 0 || row >= static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0)) ||
        column < 0 || column >= static_cast<int>(ColumnCaptions().size()))
        return false;
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    ::SendMessageW(hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
    // The string width leaves out the cell's margins, about six pixels on
    // either side at 96 dots per inch.
    const int padding = NativeControl().form.ToDevice(12);
    const int needed = static_cast<int>(::SendMessageW(hwnd, LVM_GETSTRINGWIDTHW, 0,
                                                       reinterpret_cast<LPARAM>(text))) +
                       padding;
    const int width =
        static_cast<int>(::SendMessageW(hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    if (::SendMessageW(hwnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&cell)) == FALSE)
        return false;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    return needed <= width && cell.left >= 0 && cell.left + needed <= client.right;
}

int TListView::ItemIndex() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, LVM_GETNEXTITEM,
                                           static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TListView::SetItemIndex(int index) {
    const HWND hwnd = NativeControl().hwnd;
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&clear));
    const auto count = static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
    if (index < 0 || index >= count) return;
    LVITEMW chosen{};
    chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&chosen));
    ::SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
}

bool TListView::Focused() const {
    return ::GetFocus() == NativeControl().hwnd;
}

void TListView::SetTextColors(const std::vector<std::vector<TColor>>& colors) {
    textColors_ = colors;
    // Drawn with them from the list's custom draw (form.cpp).
    ::InvalidateRect(NativeControl().hwnd, nullptr, TRUE);
}
