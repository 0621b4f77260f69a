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
    // Points the native record back at this control. The range is then set to 0..1, so a new bar
    // starts with a maximum of one, the same floor that SetMax keeps.
    NativeControl().control = this;
    ::SendMessageW(NativeControl().hwnd, PBM_SETRANGE32, 0, 1);
}

// With wParam FALSE, PBM_GETRANGE returns the high limit of the range. SetPosition relies on this
// value as its upper bound.
int TProgressBar::Max() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, PBM_GETRANGE, FALSE, 0));
}

// The maximum is never below 1. For example, SetMax(0) or SetMax(-5) both give the range 0..1, and
// the low end always stays 0.
void TProgressBar::SetMax(int max) {
    ::SendMessageW(NativeControl().hwnd, PBM_SETRANGE32, 0, std::max(1, max));
}

// Reads the position back from the control itself. No copy is kept on this side.
int TProgressBar::Position() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, PBM_GETPOS, 0, 0));
}

// Clamps against the maximum the control reports right now. For example, with Max() at 10,
// SetPosition(15) sets 10 and SetPosition(-3) sets 0.
void TProgressBar::SetPosition(int position) {
    ::SendMessageW(NativeControl().hwnd, PBM_SETPOS,
                   static_cast<WPARAM>(std::clamp(position, 0, Max())), 0);
}

// ---- TListView ---------------------------------------------------------------------------------

namespace {

// A cell's text into the caller's buffer (no allocation: painting uses it too).
template <std::size_t Size>
void ReadCellText(HWND list, int row, int column, wchar_t (&text)[Size]) {
    // Cleared first, so a row or column the control cannot answer for reads as an empty string.
    // Longer text is cut to Size - 1 characters plus the terminator.
    text[0] = L'\0';
    LVITEMW item{};
    // iSubItem picks the column, and column 0 is the row's own label.
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(Size);
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// The list shows rows in report view, with one chosen row at most. It keeps that row marked
// without the focus, and lets the user edit labels. The extended-style message passes the same
// bits as mask and value, turning on full-row selection and double buffering.
TListView::TListView(TForm& owner, std::string name, TRect bounds, int tabOrder)
    : TControl(name, win32::CreateControl(owner, win32::ControlKind::ListView, WC_LISTVIEWW,
                                          WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                              LVS_SHOWSELALWAYS | LVS_EDITLABELS,
                                          WS_EX_CLIENTEDGE, bounds, tabOrder)) {
    // Links the native record back to this control, as the progress bar does.
    NativeControl().control = this;
    ::SendMessageW(NativeControl().hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
    const HWND hwnd = NativeControl().hwnd;
    // LVM_DELETECOLUMN returns FALSE once no column is left, so this empty loop removes every
    // existing column, always at index 0.
    while (::SendMessageW(hwnd, LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // The wide caption must outlive the insert message, because pszText points into it. Widths
        // are given in layout units and turned into device pixels by the form.
        std::wstring caption = win32::Wide(columns[c].Caption);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = caption.data();
        column.cx = NativeControl().form.ToDevice(columns[c].Width);
        column.iSubItem = static_cast<int>(c);
        ::SendMessageW(hwnd, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
}

// There is no column count to ask for, so indices are tried from 0 until LVM_GETCOLUMNW fails.
// Captions are cut to 255 characters. Rows and CellShownInFull take their column count from here.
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
    // Only what changed: rows added or dropped at the end, cells whose text
    // differs from the control's. A list shown anew each second keeps its
    // scroll position and chosen row, and a cell the control did not take
    // is set again at the next call.
    const HWND hwnd = NativeControl().hwnd;
    const int wanted = static_cast<int>(rows.size());
    int count = static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
    // Redrawing is held back only when rows are added or dropped. Changes to cell text alone are
    // painted by the control as they happen.
    const bool redraw = count != wanted;
    if (redraw) ::SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    // Rows are dropped from the end, so the remaining rows keep their indices. For example, with 5
    // rows and 3 wanted, rows 4 and then 3 are deleted.
    for (; count > wanted; --count)
        ::SendMessageW(hwnd, LVM_DELETEITEM, static_cast<WPARAM>(count - 1), 0);
    // New rows are appended empty; the cell loop below then fills in any text that is not empty.
    for (; count < wanted; ++count) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = count;
        item.pszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Columns past the end of rows[r] keep their old text. Text over 511 characters is read
        // back cut short, so it never compares equal and is sent again on each call.
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::wstring text = win32::Wide(rows[r][c]);
            wchar_t shown[512];
            ReadCellText(hwnd, static_cast<int>(r), static_cast<int>(c), shown);
            if (text == shown) continue;
            LVITEMW item{};
            item.iSubItem = static_cast<int>(c);
            item.pszText = text.data();
            ::SendMessageW(hwnd, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
        }
    }
    // Turning redraw back on does not repaint by itself, so the whole list is invalidated.
    if (redraw) {
        ::SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// Reads every cell of every row across all current columns. Each cell is cut to 511 characters.
std::vector<std::vector<std::string>> TListView::Rows() const {
    const HWND hwnd = NativeControl().hwnd;
    const std::size_t columns = ColumnCaptions().size();
    const auto count = static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < columns; ++c) {
            wchar_t text[512];
            ReadCellText(hwnd, r, static_cast<int>(c), text);
            row.push_back(win32::Utf8(text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool TListView::CellShownInFull(int row, int column) const {
    const HWND hwnd = NativeControl().hwnd;
    // Out-of-range rows or columns count as not shown.
    if (row < 0 || row >= static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0)) ||
        column < 0 || column >= static_cast<int>(ColumnCaptions().size()))
        return false;
    wchar_t text[512];
    ReadCellText(hwnd, row, column, text);
    // The string width leaves out the cell's margins, about six pixels on
    // either side at 96 dots per inch.
    const int padding = NativeControl().form.ToDevice(12);
    const int needed = static_cast<int>(::SendMessageW(hwnd, LVM_GETSTRINGWIDTHW, 0,
                                                       reinterpret_cast<LPARAM>(text))) +
                       padding;
    const int width =
        static_cast<int>(::SendMessageW(hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    // On input, LVM_GETSUBITEMRECT takes the column in top and the kind of rectangle in left.
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    if (::SendMessageW(hwnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&cell)) == FALSE)
        return false;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // True only if the text fits both its column and the visible client width. For example, text
    // 80 wide plus padding 12 needs 92. In a column 100 wide that fits, but with cell.left at 50
    // and client.right at 120, 50 + 92 = 142 > 120 gives false, because the cell is partly
    // scrolled out.
    return needed <= width && cell.left >= 0 && cell.left + needed <= client.right;
}

// Searches from the start (-1) for the first selected row. The result is -1 when none is chosen.
int TListView::ItemIndex() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, LVM_GETNEXTITEM,
                                           static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Index -1 makes LVM_SETITEMSTATE apply to every row, so all selection and focus is cleared first.
// An out-of-range index, such as SetItemIndex(-1), leaves no row chosen. Otherwise the row is
// selected, focused and scrolled fully into view.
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
    // Stored here and read when the list draws itself; invalidating asks for that drawing.
    textColors_ = colors;
    // Drawn with them from the list's custom draw (form.cpp).
    ::InvalidateRect(NativeControl().hwnd, nullptr, TRUE);
}

void TListView::SetCellDrawings(const std::vector<std::vector<TListCellDrawing>>& drawings) {
    cellDrawings_ = drawings;
    // Drawn from the list's custom draw (form.cpp).
    ::InvalidateRect(NativeControl().hwnd, nullptr, TRUE);
}

// Both values are stored before the header is touched, so they are kept even when the list has no
// header.
void TListView::SetSortMark(int column, bool reversed) {
    sortMarkColumn_ = column;
    sortMarkReversed_ = reversed;
    const auto header =
        reinterpret_cast<HWND>(::SendMessageW(NativeControl().hwnd, LVM_GETHEADER, 0, 0));
    if (header == nullptr) return;
    const auto count = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < count; ++c) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        if (::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c),
                           reinterpret_cast<LPARAM>(&item)) == FALSE)
            continue;
        // Both arrows are cleared from every header item. Then only the matching column gets one:
        // down when reversed, up otherwise. A column outside the range leaves no arrow at all.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == column) item.fmt |= reversed ? HDF_SORTDOWN : HDF_SORTUP;
        ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(c),
                       reinterpret_cast<LPARAM>(&item));
    }
}

void TListView::EditName(int row) {
    Native& native = NativeControl();
    const auto count = static_cast<int>(::SendMessageW(native.hwnd, LVM_GETITEMCOUNT, 0, 0));
    // A list whose owner takes no names has no editor.
    if (row < 0 || row >= count || !OnNameEdited) return;
    // The row is chosen and the list focused before the editor opens. openingNameEditor is true
    // only while LVM_EDITLABELW is being handled, so whatever the control sends back during that
    // call can tell the editor was opened from here.
    SetItemIndex(row);
    ::SetFocus(native.hwnd);
    native.openingNameEditor = true;
    ::SendMessageW(native.hwnd, LVM_EDITLABELW, static_cast<WPARAM>(row), 0);
    native.openingNameEditor = false;
}

bool TListView::EditingName() const {
    // Only reports the flag kept in the native record; this class never sets it.
    return NativeControl().editingName;
}

namespace {

// The DC as it was, back when the drawing ends.
class SavedDc {
  public:
    // SaveDC returns 0 on failure, and then the destructor restores nothing. It undoes the brush,
    // pen, text colour and background mode that DrawListCell changes.
    explicit SavedDc(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) {}
    ~SavedDc() {
        if (saved_ != 0) ::RestoreDC(dc_, saved_);
    }
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;

  private:
    HDC dc_;
    int saved_;
};

// The DC's own brush: nothing made or deleted per paint.
void FillArea(HDC dc, RECT area, COLORREF color) {
    ::SetDCBrushColor(dc, color);
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// Each channel is scaled to 5/8 of its value; for example, 200 becomes 125.
COLORREF Darker(COLORREF color) {
    return RGB(GetRValue(color) * 5 / 8, GetGValue(color) * 5 / 8, GetBValue(color) * 5 / 8);
}

COLORREF Lighter(COLORREF color) {
    // Moves each channel 3/5 of the way to white; for example, 100 becomes 100 + 155 * 3 / 5 =
    // 193.
    const auto channel = [](int value) { return value + (255 - value) * 3 / 5; };
    return RGB(channel(GetRValue(color)), channel(GetGValue(color)), channel(GetBValue(color)));
}

}  // namespace

void win32::DrawListCell(const TListView& list, HWND hwnd, HDC dc, int row, int column, int dpi) {
    const TListCellDrawing* drawing = list.CellDrawing(row, column);
    // Cells without a drawing are left for the list to paint.
    if (drawing == nullptr) return;
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    if (::SendMessageW(hwnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&cell)) == FALSE)
        return;
    const SavedDc saved(dc);
    const bool selected =
        (::SendMessageW(hwnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
         LVIS_SELECTED) != 0;
    const bool focused = ::GetFocus() == hwnd;
    // As the list draws its chosen row: highlighted while it has the focus.
    const COLORREF back =
        ::GetSysColor(selected ? (focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : COLOR_WINDOW);
    const COLORREF fore =
        ::GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // The whole cell is filled first, then content goes inside a margin of 4 layout pixels on each
    // side and 2 on top and bottom, scaled to the DPI.
    FillArea(dc, cell, back);
    const auto scaled = [dpi](int layoutPixels) { return ::MulDiv(layoutPixels, dpi, kLayoutDpi); };
    const RECT area{cell.left + scaled(4), cell.top + scaled(2), cell.right - scaled(4),
                    cell.bottom - scaled(2)};
    const int height = area.bottom - area.top;
    const int width = area.right - area.left;
    if (height <= 0 || width <= 0) return;

    // The cell width is split into count equal slots, one bar each. Gaps are skipped, losses are
    // drawn full height in red, and other values are clamped to 0..1, rounded and at least 1 pixel
    // tall. For example, width 100 with 4 values puts bar 1 at 25..49, and 0.5 of height 20 is 10.
    if (!drawing->sparkline.empty()) {
        const auto count = static_cast<int>(drawing->sparkline.size());
        for (int i = 0; i < count; ++i) {
            const float value = drawing->sparkline[static_cast<std::size_t>(i)];
            if (value == TListCellDrawing::kSparkGap) continue;
            const bool lost = value == TListCellDrawing::kSparkLoss;
            const int barHeight =
                lost ? height
                     : std::max(1, static_cast<int>(std::clamp(value, 0.0F, 1.0F) * height + 0.5F));
            const int left = area.left + ::MulDiv(i, width, count);
            // Each bar ends one pixel before its slot for a gap, but is never thinner than one
            // pixel.
            const int right =
                std::max(left + 1, static_cast<int>(area.left) + ::MulDiv(i + 1, width, count) - 1);
            FillArea(dc, {left, area.bottom - barHeight, right, area.bottom},
                     lost ? ColorRef(clRed) : fore);
        }
        // A sparkline replaces the lamp and the text.
        return;
    }

    // A round lamp with a darker rim and a small highlight, then the text.
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    // The lamp's diameter follows the font's ascent, kept between 6 scaled layout pixels and the
    // area height.
    const int size = std::clamp(static_cast<int>(metrics.tmAscent), scaled(6), height);
    const int top = area.top + (height - size) / 2;
    // A drawing without a sparkline is expected to carry a lamp colour.
    const COLORREF color = ColorRef(*drawing->lampColor);
    ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
    ::SelectObject(dc, ::GetStockObject(DC_PEN));
    ::SetDCBrushColor(dc, color);
    ::SetDCPenColor(dc, Darker(color));
    ::Ellipse(dc, area.left, top, area.left + size, top + size);
    ::SetDCBrushColor(dc, Lighter(color));
    ::SetDCPenColor(dc, Lighter(color));
    ::Ellipse(dc, area.left + size / 4, top + size / 5, area.left + size / 4 + size / 3,
              top + size / 5 + size / 4);

    wchar_t text[256];
    ReadCellText(hwnd, row, column, text);
    // The text starts 4 scaled pixels right of the lamp and spans the full cell height, so
    // DT_VCENTER centres it on the row. Overlong text ends in an ellipsis, and & is drawn as is.
    RECT textArea{area.left + size + scaled(4), cell.top, area.right, cell.bottom};
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, fore);
    ::DrawTextW(dc, text, -1, &textArea,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}
