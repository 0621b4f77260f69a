// The user-interface classes the window is built from. One header set; each
// system draws them its own way (platform/ui/qt, platform/ui/win32).
//
// Properties become a getter and a Set... function. Events are std::function
// members; an exception escaping one is shown by TApplication, and the
// message loop goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TStringList.h"

// Colours as 0x00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clMaroon = 0x00000080;
inline constexpr TColor clGreen = 0x00008000;
inline constexpr TColor clOlive = 0x00008080;
inline constexpr TColor clNavy = 0x00800000;
inline constexpr TColor clPurple = 0x00800080;
inline constexpr TColor clTeal = 0x00808000;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clFuchsia = 0x00FF00FF;
inline constexpr TColor clAqua = 0x00FFFF00;
// The system's colours, whatever the user's scheme (a dark one included):
// looked up when drawn, not fixed ones (as 0x80000000 | COLOR_...).
inline constexpr TColor clWindow = 0x80000005;      // background of text fields
inline constexpr TColor clWindowText = 0x80000008;  // text in windows
inline constexpr TColor clHighlight = 0x8000000D;   // selected items
inline constexpr TColor clHighlightText = 0x8000000E;
inline constexpr TColor clBtnFace = 0x8000000F;    // the window's background
inline constexpr TColor clBtnShadow = 0x80000010;  // shadows, grid lines
inline constexpr TColor clGrayText = 0x80000011;   // disabled, secondary text
inline constexpr TColor clBtnText = 0x80000012;
inline constexpr TColor clBtnHighlight = 0x80000014;
inline constexpr TColor clInfoText = 0x80000017;  // tooltips
inline constexpr TColor clInfoBk = 0x80000018;
inline constexpr bool IsSystemColor(TColor c) {
    return (c & 0xFF000000) == 0x80000000;
}

inline constexpr int RedOf(TColor c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
inline constexpr TColor RGBColor(int red, int green, int blue) {
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
// The colour a system colour stands for now, from the user's scheme; any
// other colour as it is.
TColor ColorToRGB(TColor color);

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TRect&) const = default;
    int Right() const { return Left + Width; }  // the first column past it
    int Bottom() const { return Top + Height; }
    bool Contains(int x, int y) const {
        return x >= Left && x < Right() && y >= Top && y < Bottom();
    }
};

// Keys by the classic virtual-key codes: letters and digits are their
// upper-case ASCII codes ('D', '5').
using TKey = std::uint16_t;
inline constexpr TKey vkBack = 0x08;
inline constexpr TKey vkTab = 0x09;
inline constexpr TKey vkReturn = 0x0D;
inline constexpr TKey vkEscape = 0x1B;
inline constexpr TKey vkSpace = 0x20;
inline constexpr TKey vkPrior = 0x21;  // Page Up
inline constexpr TKey vkNext = 0x22;   // Page Down
inline constexpr TKey vkEnd = 0x23;
inline constexpr TKey vkHome = 0x24;
inline constexpr TKey vkLeft = 0x25;
inline constexpr TKey vkUp = 0x26;
inline constexpr TKey vkRight = 0x27;
inline constexpr TKey vkDown = 0x28;
inline constexpr TKey vkDelete = 0x2E;
inline constexpr TKey vkF1 = 0x70;  // to vkF12 = 0x7B
inline constexpr TKey vkF10 = 0x79;
inline constexpr TKey vkF12 = 0x7B;

// The modifier keys held: a combination of the flags.
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;

// A key with its modifiers, such as Ctrl+D.
struct TShortCut {
    TKey Key = 0;
    TShiftState Shift = 0;
    bool operator==(const TShortCut&) const = default;
    explicit operator bool() const { return Key != 0; }
};
inline constexpr TShortCut ShortCut(TKey key, TShiftState shift) {
    return {key, shift};
}
// As a German keyboard labels it: "Strg+D", "Umschalt+F10", "Strg+Bild ab".
std::string ShortCutToText(TShortCut shortCut);

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TForm;

// Every visible control: a native child of a form at a fixed place.
class TControl {
  public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    bool Visible() const;
    void SetVisible(bool visible);
    // A disabled control is shown greyed and takes neither clicks nor keys.
    bool Enabled() const;
    void SetEnabled(bool enabled);
    TRect BoundsRect() const;  // relative to the form's client area
    std::string Name() const { return name_; }
    // Moves and sizes the control, in the units BoundsRect reports (as a
    // form's OnResize lays out its controls from ClientWidth and
    // ClientHeight).
    void SetBounds(const TRect& bounds);
    // Gives the control the keyboard focus.
    void SetFocus();

    // The help text the system shows when the mouse rests on the control
    // (a tooltip), while ShowHint is set.
    std::string Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    // What assistive technology (a screen reader) reads for the control.
    std::string AccessibleName() const { return accessibleName_; }
    std::string AccessibleDescription() const { return accessibleDescription_; }
    void SetAccessibleText(const std::string& name, const std::string& description);

    struct Native;  // the system's control, defined by each backend
    struct NativeDeleter {
        void operator()(Native* native) const;
    };
    using NativePtr = std::unique_ptr<Native, NativeDeleter>;
    Native& NativeControl() const { return *native_; }

  protected:
    TControl(std::string name, NativePtr native);

  private:
    std::string name_;
    NativePtr native_;
    std::string hint_;
    bool showHint_ = false;
    std::string accessibleName_;
    std::string accessibleDescription_;
};

enum class TFontStyle { Regular, Bold };

enum class TPenStyle { psSolid, psDash, psDot };
// Series markers that tell series apart without colour.
enum class TMarkerShape { msCircle, msSquare, msTriangle };

// Drawing on a paint box (in its OnPaint) or on a bitmap: the same calls on
// every system, so the screen and a saved image look the same. Coordinates
// are the surface's pixels, (0, 0) top left; text is UTF-8.
class TCanvas {
  public:
    struct Native;  // the system's drawing surface, defined by each backend
    TCanvas(Native& native, int width, int height, int pixelsPerInch);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The surface's pixels per inch (96 at the usual scale): for sizes that
    // should grow with the user's scale.
    int PixelsPerInch() const { return pixelsPerInch_; }
    // Layout pixels (at 96 per inch) in the surface's pixels.
    int Scale(int layoutPixels) const;

    // The pen draws lines, polylines and frames.
    TColor PenColor() const { return penColor_; }
    void SetPenColor(TColor color) { penColor_ = color; }
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int width) { penWidth_ = width < 1 ? 1 : width; }
    TPenStyle PenStyle() const { return penStyle_; }
    void SetPenStyle(TPenStyle style) { penStyle_ = style; }
    void SetPen(TColor color, int width = 1, TPenStyle style = TPenStyle::psSolid) {
        SetPenColor(color);
        SetPenWidth(width);
        SetPenStyle(style);
    }

    // The font for TextOut: a sans-serif face, size in points (at
    // PixelsPerInch), colour and weight.
    int FontSize() const { return fontSize_; }
    void SetFontSize(int points) { fontSize_ = points < 1 ? 1 : points; }
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color) { fontColor_ = color; }
    TFontStyle FontStyle() const { return fontStyle_; }
    void SetFontStyle(TFontStyle style) { fontStyle_ = style; }

    // Drawing outside the clip rectangle leaves the pixels as they are.
    std::optional<TRect> ClipRect() const { return clip_; }
    void SetClipRect(const TRect& clip) { clip_ = clip; }
    void ClearClipRect() { clip_.reset(); }

    void FillRect(const TRect& rect, TColor color);
    // A one-pixel frame just inside the rectangle.
    void FrameRect(const TRect& rect, TColor color);
    void Line(int x1, int y1, int x2, int y2);
    void Polyline(const std::vector<TPoint>& points);
    // Many rectangles of one colour in one call.
    void FillRects(const std::vector<TRect>& rects, TColor color);
    // A filled marker of size pixels across, centred on (x, y).
    void Marker(TMarkerShape shape, int x, int y, int size, TColor color);
    // Text whose cell's top left corner is (x, y), on a transparent ground.
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);

  private:
    Native& native_;
    int width_;
    int height_;
    int pixelsPerInch_;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    TPenStyle penStyle_ = TPenStyle::psSolid;
    int fontSize_ = 8;
    TColor fontColor_ = clWindowText;
    TFontStyle fontStyle_ = TFontStyle::Regular;
    std::optional<TRect> clip_;
};

// An image in memory with a canvas to draw on, saved as a PNG file.
class TBitmap {
  public:
    TBitmap(int width, int height);  // filled white
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TCanvas& Canvas() { return *canvas_; }
    // The colour of one pixel as drawn (0x00BBGGRR).
    TColor Pixel(int x, int y) const;
    // UTF-8 path; throws std::runtime_error with the reason when the file
    // cannot be written.
    void SaveToPngFile(const std::string& path) const;

    struct Native;

  private:
    int width_;
    int height_;
    std::unique_ptr<Native> native_;
    std::unique_ptr<TCanvas> canvas_;
};

class TLabel : public TControl {
  public:
    // The width follows the text whenever the caption changes (auto-size).
    TLabel(TForm& owner, std::string name, TRect bounds, const std::string& caption);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetFontStyle(TFontStyle style);
    void SetFontColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    TFontStyle FontStyle() const { return fontStyle_; }
    int TextWidth() const;  // width the caption needs in the label's font

  private:
    TColor fontColor_ = clWindowText;
    TFontStyle fontStyle_ = TFontStyle::Regular;
};

class TEdit : public TControl {
  public:
    TEdit(TForm& owner, std::string name, TRect bounds, int tabOrder);
    // UTF-8; what the user typed, not trimmed.
    std::string Text() const;
    void SetText(const std::string& text);
    bool Focused() const;
    std::function<void()> OnChange;
};

class TButton : public TControl {
  public:
    TButton(TForm& owner, std::string name, TRect bounds, const std::string& caption, int tabOrder);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool IsDefault() const;  // Enter in another control presses a default button
    void Click();            // as if the user pressed it
    std::function<void()> OnClick;
};

// A box the user ticks or clears, its caption beside it.
class TCheckBox : public TControl {
  public:
    TCheckBox(TForm& owner, std::string name, TRect bounds, const std::string& caption,
              int tabOrder);
    std::string Caption() const;
    bool Checked() const;
    // Calls no event.
    void SetChecked(bool checked);
    // The user ticked or cleared it.
    std::function<void()> OnClick;
};

// A drop-down list to choose one of its items; nothing typed.
class TComboBox : public TControl {
  public:
    TComboBox(TForm& owner, std::string name, TRect bounds, int tabOrder);
    std::vector<std::string> Items() const;
    // Replaces the items; none is chosen afterwards.
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& item);
    // The chosen item, -1 for none. Setting it does not call OnChange.
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::string Text() const;  // the chosen item's text, empty for none
    bool Focused() const;
    // The user chose another item.
    std::function<void()> OnChange;
};

// Several lines of text to read, not to edit: selectable and scrollable,
// read by screen readers as text. Lines end with "\n".
class TMemo : public TControl {
  public:
    TMemo(TForm& owner, std::string name, TRect bounds, int tabOrder);
    std::string Text() const;
    void SetText(const std::string& text);
};

// A control that the program draws itself: OnPaint gets a canvas of the
// control's size whenever the system asks for a picture, Invalidate asks for
// one later (from the message loop). It takes the focus when clicked, or
// with SetFocus, so the keys reach OnKeyDown.
class TPaintBox : public TControl {
  public:
    // tabOrder -1: no tab stop (SetFocus and clicks still focus it).
    TPaintBox(TForm& owner, std::string name, TRect bounds, int tabOrder = -1);
    void Invalidate();
    bool Focused() const;

    // A tooltip near the pointer for what lies at (x, y), such as a point
    // of a chart; shown until HideHint or another ShowHintAt.
    void ShowHintAt(const std::string& text, int x, int y);
    void HideHint();

    std::function<void(TCanvas& canvas)> OnPaint;
    // Positions are in the control's pixels; a button held down keeps the
    // mouse for the control until it is released.
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TShiftState shift, int x, int y)> OnMouseMove;
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseUp;
    // delta: 120 per notch, positive away from the user.
    std::function<void(int delta, TShiftState shift, int x, int y)> OnMouseWheel;
    std::function<void()> OnMouseLeave;
    // The arrows, Home, End, Page Up and Page Down among others.
    std::function<void(TKey key, TShiftState shift)> OnKeyDown;
};

// A bar that fills as work gets done: Position out of Max.
class TProgressBar : public TControl {
  public:
    TProgressBar(TForm& owner, std::string name, TRect bounds);
    int Max() const;
    void SetMax(int max);  // at least 1
    int Position() const;
    void SetPosition(int position);  // kept within 0 to Max
};

// Rows of texts in columns under a header, one row chosen at a time (the
// report view of a list).
// What a list's cell shows drawn besides (or in place of) its text. The
// text stays the cell's own: screen readers and Rows() read it.
struct TListCellDrawing {
    // A small round lamp before the text.
    std::optional<TColor> lampColor;
    // A small bar chart in place of the text, bars left to right: each a
    // height from 0 to 1 of the cell, or kSparkLoss (a full bar in red), or
    // kSparkGap (no bar).
    std::vector<float> sparkline;
    static constexpr float kSparkLoss = -1.0F;
    static constexpr float kSparkGap = -2.0F;
    bool operator==(const TListCellDrawing&) const = default;
};

class TListView : public TControl {
  public:
    struct TListColumn {
        std::string Caption;
        int Width;  // layout pixels
    };
    TListView(TForm& owner, std::string name, TRect bounds, int tabOrder);
    void SetColumns(const std::vector<TListColumn>& columns);
    std::vector<std::string> ColumnCaptions() const;
    // Replaces the rows' texts, changing only what differs; the row chosen
    // before stays chosen where there is one of that number, and the list
    // keeps its scroll position.
    void SetRows(const std::vector<std::vector<std::string>>& rows);
    // The rows as the system's control holds them.
    std::vector<std::vector<std::string>> Rows() const;
    // Whether the cell's text shows whole: it fits its column, and the
    // column's text lies within the list's visible width.
    bool CellShownInFull(int row, int column) const;
    // The chosen row, -1 for none. Setting it calls no event.
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool Focused() const;
    // The user double-clicked a row or pressed Enter on the chosen one.
    std::function<void()> OnActivate;

    // The colour of each cell's text, row by row as SetRows took them (set
    // after it); a cell without one is in the usual colour. Kept until set
    // again.
    void SetTextColors(const std::vector<std::vector<TColor>>& colors);
    // clWindowText where none was set.
    TColor TextColor(int row, int column) const;

    // The cells' drawings, row by row as SetRows took them (set after it);
    // a cell without one shows its text only. Kept until set again.
    void SetCellDrawings(const std::vector<std::vector<TListCellDrawing>>& drawings);
    // Null where none was set.
    const TListCellDrawing* CellDrawing(int row, int column) const;

    // The user clicked a column's header.
    std::function<void(int column)> OnColumnClick;
    // The header's mark of the order: an arrow on the column (up: in order,
    // down: reversed); none for column -1.
    void SetSortMark(int column, bool reversed);
    // The column with the mark, -1 for none.
    int SortMarkColumn() const { return sortMarkColumn_; }
    bool SortMarkReversed() const { return sortMarkReversed_; }

    // Opens the editor on the row's first cell (the name), as F2 does; only
    // where OnNameEdited is set.
    void EditName(int row);
    // From the editor's opening until OnNameEdited ran (or the edit was
    // given up): new rows would take the edited one away.
    bool EditingName() const;
    // The edit of the row's first cell ended, after the editor closed: with
    // the text for Enter or leaving the cell, with none for Escape.
    std::function<void(int row, const std::optional<std::string>& text)> OnNameEdited;

  private:
    std::vector<std::vector<TColor>> textColors_;
    std::vector<std::vector<TListCellDrawing>> cellDrawings_;
    int sortMarkColumn_ = -1;
    bool sortMarkReversed_ = false;
};

// Asks the user for the name of a file to save. Filter is as "CSV-Datei
// (*.csv)|*.csv|Alle Dateien (*.*)|*.*": pairs of description and pattern.
class TSaveDialog {
  public:
    explicit TSaveDialog(TForm* owner = nullptr) : owner_(owner) {}
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    std::string FileName() const { return fileName_; }  // proposed, then chosen
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }
    std::string Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    // Added to a name typed without one, without the dot ("csv").
    std::string DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& extension) { defaultExt_ = extension; }
    TForm* Owner() const { return owner_; }

    // The chosen path (UTF-8), also kept as FileName; nothing when the
    // user cancelled. A name that exists is confirmed with the user first.
    std::optional<std::string> Execute();

    // For tests: answers in place of the dialog, which then never opens.
    static std::function<std::optional<std::string>(const TSaveDialog& dialog)> OnExecute;

  private:
    TForm* owner_;
    std::string title_;
    std::string fileName_;
    std::string filter_;
    std::string defaultExt_;
};

// Asks the user for a file to open, one that exists. Filter as TSaveDialog's.
class TOpenDialog {
  public:
    explicit TOpenDialog(TForm* owner = nullptr) : owner_(owner) {}
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    std::string Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    // The folder the dialog starts in (UTF-8); the system's choice when empty.
    std::string InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& folder) { initialDir_ = folder; }
    std::string FileName() const { return fileName_; }  // the chosen one
    TForm* Owner() const { return owner_; }

    // The chosen path (UTF-8); nothing when the user cancelled.
    std::optional<std::string> Execute();

    // For tests: answers in place of the dialog, which then never opens.
    static std::function<std::optional<std::string>(const TOpenDialog& dialog)> OnExecute;

  private:
    TForm* owner_;
    std::string title_;
    std::string filter_;
    std::string initialDir_;
    std::string fileName_;
};

// A non-visual timer driven by the message loop.
class TTimer {
  public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    std::function<void()> OnTimer;

    struct Native;

  private:
    void Restart();
    bool enabled_ = true;
    unsigned interval_ = 1000;
    std::unique_ptr<Native> native_;
};

enum class TLEDStyle { LEDHorizontal };

// A small lamp. Every change is drawn at once, even while the message loop is
// busy; blinking alternates TrueColor and FalseColor every Interval ms.
class TALed : public TControl {
  public:
    TALed(TForm& owner, std::string name, int left, int top);

    bool Value() const { return value_; }
    void SetValue(bool value);
    TColor TrueColor() const { return trueColor_; }
    void SetTrueColor(TColor color);
    bool Blink() const { return blink_; }
    void SetBlink(bool blink);
    unsigned Interval() const { return blinkTimer_.Interval(); }
    void SetInterval(unsigned ms);
    TColor FalseColor() const { return falseColor_; }
    void SetFalseColor(TColor color);
    TLEDStyle LEDStyle() const { return TLEDStyle::LEDHorizontal; }

    // The colour on screen now (the blink phase included).
    TColor ShownColor() const { return shown_; }
    bool Blinking() const { return blinkTimer_.Enabled(); }

  private:
    void Redraw();
    void RestartBlink();

    bool value_ = false;
    TColor trueColor_ = clLime;
    TColor falseColor_ = clSilver;
    bool blink_ = false;
    bool blinkOn_ = true;  // phase of the alternation
    TColor shown_ = clSilver;
    TTimer blinkTimer_;
};

// The stand-in for the visual-style component: on Windows the manifest does
// the work, on Linux the toolkit's own style does.
class TThemeManager {};

// A context menu: items in order, each with its own event.
class TPopupMenu {
  public:
    struct TMenuItem {
        std::string Caption;
        std::function<void()> OnClick;
        // Shown beside the caption; the form's AddShortcut makes it work.
        TShortCut ShortCut{};
    };
    void Add(std::string caption, std::function<void()> onClick, TShortCut shortCut = {}) {
        items_.push_back({std::move(caption), std::move(onClick), shortCut});
    }
    // The text the menu shows: the caption and a shortcut's text after a tab.
    static std::string ShownText(const TMenuItem& item);
    const std::vector<TMenuItem>& Items() const { return items_; }
    // As if the user picked the item: what escapes it is shown, as for any event.
    void Click(std::size_t index) const;

  private:
    std::vector<TMenuItem> items_;
};

// The system's clipboard, for text.
class TClipboard {
  public:
    void SetAsText(const std::string& text);  // UTF-8
    std::string AsText() const;
};
TClipboard& Clipboard();

// The mouse pointer over the program's windows.
enum class TCursor { crDefault, crHourGlass };

// The screen: the pointer the program shows, whatever window it is over.
class TScreen {
  public:
    TCursor Cursor() const { return cursor_; }
    // Takes effect at once, also while a handler blocks the message loop.
    void SetCursor(TCursor cursor);

  private:
    TCursor cursor_ = TCursor::crDefault;
};
TScreen& Screen();

// The window's frame: bsSingle is fixed in size, with minimise only;
// bsSizeable can be sized by the user and maximised.
enum class TBorderStyle { bsSingle, bsSizeable };

// A top-level window: button-face background, centred on the screen when
// shown. The main form (TApplication::SetMainForm) lives as long as the
// program; further windows are opened with TApplication::ShowForm.
//
// Every member is for the window's thread only, except Queue: a worker hands
// its results over with it. Whoever owns a worker that queues calls to a form
// stops it (and waits for it) before the form is destroyed, in OnClose for a
// further window: a Queue call racing the destructor reaches a form that is
// gone.
class TForm {
  public:
    TForm(std::string name, const std::string& caption, int clientWidth, int clientHeight,
          TBorderStyle borderStyle = TBorderStyle::bsSingle);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    // The client area now: a sizeable window's follows the user's sizing.
    int ClientWidth() const;
    int ClientHeight() const;
    void Show();
    bool Visible() const;
    bool Resizable() const;
    bool HasMaximizeButton() const;
    bool HasMinimizeButton() const;

    // As the user's close button: OnClose runs, the window disappears. The
    // main form's closing ends the message loop; a further window opened
    // with ShowForm is destroyed afterwards from the message loop, never
    // inside a handler; any other form is only hidden. Once per showing.
    void Close();
    std::function<void()> OnClose;
    // The client area changed size (the user sized or maximised the window).
    std::function<void()> OnResize;

    // Runs call when the keys are pressed while the window is active,
    // whichever of its controls has the focus.
    void AddShortcut(TShortCut keys, std::function<void()> call);

    // Restores the shown window if it is minimised, raises it above the
    // others and activates it.
    void BringToFront();

    // Asks the user to look at the window without taking the keyboard from
    // another one: its taskbar button flashes. Counted, for tests.
    void RequestAttention();
    int AttentionRequests() const { return attentionRequests_; }

    // Callable from any thread: call runs later on the window's thread, from
    // the message loop, as an event handler does (an escaping exception is
    // shown), in the order queued. Calls still waiting when the form is
    // destroyed are dropped, never run.
    void Queue(std::function<void()> call);

    // Opened by a right-click on the form or any control that has no menu of
    // its own, and by Shift+F10 or the menu key. Not owned; null for none.
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);

    struct Native;
    Native& NativeForm() const { return *native_; }

  private:
    // Where the close button and Close() end, once per showing.
    void HandleClose();

    TBorderStyle borderStyle_;
    bool closed_ = false;  // closed since it was last shown
    std::unique_ptr<Native> native_;
    TPopupMenu* popupMenu_ = nullptr;
    int attentionRequests_ = 0;
};

// The application object: title, main form, further windows, message loop
// and the display of exceptions that escape an event handler.
class TApplication {
  public:
    static TApplication& Instance();

    void Initialize();
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    // The program's icon by its name among the program's resources; forms
    // made after this show it.
    std::string Icon() const { return icon_; }
    void SetIcon(const std::string& icon) { icon_ = icon; }
    void SetMainForm(std::unique_ptr<TForm> form);
    TForm* MainForm() const { return mainForm_.get(); }
    // Shows the main form and runs the message loop until the main form
    // closes. Further windows still open then are closed (their OnClose
    // runs) and destroyed before the main form is.
    int Run();

    // Opens a further window: the application owns it until it closes, then
    // destroys it from the message loop. Returns the window, shown.
    TForm& ShowForm(std::unique_ptr<TForm> form);
    // The further windows open now, oldest first.
    std::vector<TForm*> Forms() const;

    // Shows the message of an exception that escaped a handler: a box titled
    // with the application title, OK button, stop icon.
    void ShowException(const std::exception& error);

    // Lets a test see the box's text instead of a modal box.
    std::function<void(const std::string& title, const std::string& text)> OnShowMessage;

    // Asks the user a question with the buttons Ja and Nein (a box titled
    // with the application title); true for Ja.
    bool Confirm(const std::string& text);
    // Lets a test answer in place of the box, which then never opens.
    std::function<bool(const std::string& text)> OnConfirm;

    // The system's alert sound, once. Counted, for tests.
    void Beep();
    int Beeps() const { return beeps_; }

    // Runs one event handler; what escapes it is shown, the loop goes on.
    template <class F>
    static void Dispatch(F&& handler) {
        const HandlerScope running;
        try {
            handler();
        } catch (const std::exception& error) {
            Instance().ShowException(error);
        } catch (...) {
            Instance().ShowException(std::runtime_error("Unbekannter Fehler"));
        }
    }

  private:
    friend class TForm;
    // Counts the handlers running: closed windows are destroyed only while
    // none runs, so never inside the handler that closed them (nor inside a
    // message box it shows).
    struct HandlerScope {
        HandlerScope();
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;
    };
    void FormClosed(TForm& form);
    void DestroyClosedForms();
    // Closes the further windows still open, newest first, and destroys them
    // with those already closed.
    void ReleaseForms();

    std::string title_;
    std::string icon_;
    std::unique_ptr<TForm> mainForm_;
    std::vector<std::unique_ptr<TForm>> forms_;        // open, oldest first
    std::vector<std::unique_ptr<TForm>> closedForms_;  // closed, not yet destroyed
    int runningHandlers_ = 0;
    bool destroyPosted_ = false;
    bool destroyWhenIdle_ = false;
    int beeps_ = 0;
};

// The text of the error box: a full stop is appended unless the message
// already ends in a character whose code is at most that of ".".
std::string ExceptionMessageText(const std::string& message);

// Set by the system's entry point before the program's own main runs.
void SetCommandLine(int argc, char** argv);
// The arguments the program was started with, without its own name (UTF-8).
std::vector<std::string> CommandLineArguments();

// What the program hands the UI layer at start-up. The program defines
// Program; each system's entry point gives the application its icon and
// runs its main.
struct TProgram {
    // Initialise, title, create the main form, run.
    int (*Main)();
    // The icon's name among the program's resources: an icon resource on
    // Windows, an image under ":/icons/" with Qt.
    std::string Icon;
};
extern const TProgram Program;
