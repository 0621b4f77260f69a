// The canvas with GDI, on a paint box's memory picture or on a bitmap's
// DIB section; bitmaps saved as PNG with our own encoder.
#include <windows.h>
// windows.h makes TextOut a macro for TextOutW; the canvas's TextOut is ours.
#undef TextOut

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "backend.h"
#include "native.h"
#include "png_writer.h"
#include "vcl.h"
#include "win32_ui.h"

namespace {

// A deleter for GDI handles held in unique_ptr. GDI does not delete an object that is still
// selected into a DC, so each Selected that uses such an object must be destroyed before it.
template <class Handle>
struct GdiObjectDeleter {
    void operator()(Handle object) const { ::DeleteObject(object); }
};
template <class Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter<Handle>>;

// An object selected into a DC while this lives.
class Selected {
  public:
    // Keeps the object that SelectObject returns and selects it back on destruction. This leaves
    // the DC as it was found.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~Selected() { ::SelectObject(dc_, previous_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A sans-serif face that Windows has and Wine maps to one of its own;
// Liberation Sans, the Qt canvas's, has its measures.
constexpr wchar_t kCanvasFace[] = L"Arial";

}  // namespace

struct TCanvas::Native {
    HDC dc = nullptr;
    // The font last asked for, kept while it is asked for again.
    GdiObject<HFONT> font;
    int fontHeight = 0;
    bool fontBold = false;

    // Converts points to pixels and keeps at least 1 pixel: 8 pt at 96 pixels per inch gives
    // MulDiv(8, 96, 72) = 11. The negative height asks CreateFontW for the character height rather
    // than the cell height. A new font is made only when the height or the boldness changes. reset
    // deletes the old font, which is only ever selected for the length of one call.
    HFONT Font(int points, TFontStyle style, int pixelsPerInch) {
        const int height = std::max(1, ::MulDiv(points, pixelsPerInch, 72));
        const bool bold = style == TFontStyle::Bold;
        if (!font || height != fontHeight || bold != fontBold) {
            font.reset(::CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                     FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                     ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, kCanvasFace));
            fontHeight = height;
            fontBold = bold;
        }
        return font.get();
    }
};

void win32::DrawOn(HDC dc, int width, int height, int pixelsPerInch,
                   const std::function<void(TCanvas&)>& draw) {
    // The native state lives only on this stack frame, so the canvas must not outlive the draw
    // call. The clip region is removed afterwards so the DC is not left clipped to the canvas's
    // last rectangle.
    TCanvas::Native native;
    native.dc = dc;
    TCanvas canvas(native, width, height, pixelsPerInch);
    draw(canvas);
    ::SelectClipRgn(dc, nullptr);
}

namespace {

// Every drawing call starts from no clipping and then intersects with the current clip. This keeps
// clips from earlier calls from narrowing each other. Right() and Bottom() are exclusive edges,
// just as IntersectClipRect expects.
HDC Prepared(TCanvas::Native& native, const std::optional<TRect>& clip) {
    const HDC dc = native.dc;
    ::SelectClipRgn(dc, nullptr);
    if (clip) ::IntersectClipRect(dc, clip->Left, clip->Top, clip->Right(), clip->Bottom());
    return dc;
}

// The stock DC brush takes whatever colour SetDCBrushColor last set, so no brush is created per
// fill. FillRect leaves out the right and bottom edges.
void Fill(HDC dc, const RECT& area, TColor color) {
    ::SetDCBrushColor(dc, win32::ColorRef(color));
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// Flat ends and dashes in pen widths, as the Qt canvas draws them.
GdiObject<HPEN> CanvasPen(TColor color, int width, TPenStyle style) {
    // Dashes and gaps scale with the width: at width 2 a dash draws 8 pixels and skips 4, and a
    // dot draws 2 and skips 2. User-defined styles need a geometric pen. A style not listed falls
    // through to a solid pen.
    LOGBRUSH brush{BS_SOLID, win32::ColorRef(color), 0};
    const auto w = static_cast<DWORD>(width);
    const DWORD dash[] = {4 * w, 2 * w};
    const DWORD dot[] = {w, w};
    const DWORD kind = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER;
    switch (style) {
        case TPenStyle::psDash:
            return GdiObject<HPEN>(::ExtCreatePen(kind | PS_USERSTYLE, w, &brush, 2, dash));
        case TPenStyle::psDot:
            return GdiObject<HPEN>(::ExtCreatePen(kind | PS_USERSTYLE, w, &brush, 2, dot));
        case TPenStyle::psSolid:
            break;
    }
    return GdiObject<HPEN>(::ExtCreatePen(kind | PS_SOLID, w, &brush, 0, nullptr));
}

}  // namespace

void TCanvas::FillRect(const TRect& rect, TColor color) {
    Fill(Prepared(native_, clip_), {rect.Left, rect.Top, rect.Right(), rect.Bottom()}, color);
}

void TCanvas::FrameRect(const TRect& rect, TColor color) {
    // The four strips lie inside the rectangle. With Left 10 and Width 5, the right strip covers
    // only x = 14.
    if (rect.Width <= 0 || rect.Height <= 0) return;
    const HDC dc = Prepared(native_, clip_);
    Fill(dc, {rect.Left, rect.Top, rect.Right(), rect.Top + 1}, color);
    Fill(dc, {rect.Left, rect.Bottom() - 1, rect.Right(), rect.Bottom()}, color);
    Fill(dc, {rect.Left, rect.Top, rect.Left + 1, rect.Bottom()}, color);
    Fill(dc, {rect.Right() - 1, rect.Top, rect.Right(), rect.Bottom()}, color);
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
    // Going through Polyline gives a line the current pen's style and its last pixel.
    Polyline({{x1, y1}, {x2, y2}});
}

void TCanvas::FillRects(const std::vector<TRect>& rects, TColor color) {
    if (rects.empty()) return;
    const HDC dc = Prepared(native_, clip_);
    for (const TRect& rect : rects)
        Fill(dc, {rect.Left, rect.Top, rect.Right(), rect.Bottom()}, color);
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    // With fewer than two points nothing is drawn, and the clip is left untouched.
    if (points.size() < 2) return;
    const HDC dc = Prepared(native_, clip_);
    std::vector<POINT> gdi;
    gdi.reserve(points.size());
    for (const TPoint& point : points) gdi.push_back({point.X, point.Y});
    // The pen is declared before the Selected, so the old pen is selected back before this pen is
    // deleted.
    const GdiObject<HPEN> pen = CanvasPen(penColor_, penWidth_, penStyle_);
    const Selected selected(dc, pen.get());
    ::SetBkMode(dc, TRANSPARENT);  // the gaps of dashes stay as they are
    ::Polyline(dc, gdi.data(), static_cast<int>(gdi.size()));
    // GDI leaves a thin line's last pixel out; Qt draws it.
    if (penWidth_ == 1 && penStyle_ == TPenStyle::psSolid)
        ::SetPixelV(dc, gdi.back().x, gdi.back().y, win32::ColorRef(penColor_));
}

void TCanvas::Marker(TMarkerShape shape, int x, int y, int size, TColor color) {
    const HDC dc = Prepared(native_, clip_);
    // The marker is centred by integer halving: size 5 at x = 10 gives left = 8 and covers 8 to
    // 12. An even size 4 covers 8 to 11.
    const int left = x - size / 2;
    const int top = y - size / 2;
    if (shape == TMarkerShape::msSquare) {
        Fill(dc, {left, top, left + size, top + size}, color);
        return;
    }
    // Without a pen GDI fills up to the right and bottom edge, not on it.
    const Selected pen(dc, ::GetStockObject(NULL_PEN));
    const Selected brush(dc, ::GetStockObject(DC_BRUSH));
    ::SetDCBrushColor(dc, win32::ColorRef(color));
    if (shape == TMarkerShape::msCircle) {
        ::Ellipse(dc, left, top, left + size + 1, top + size + 1);
    } else {
        // The apex sits at the top centre, and the base lies on the bottom row. The +1 follows the
        // same pen-less edge rule as the ellipse.
        const POINT triangle[] = {
            {x, top}, {left + size + 1, top + size + 1}, {left, top + size + 1}};
        ::Polygon(dc, triangle, 3);
    }
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    const HDC dc = Prepared(native_, clip_);
    // The cached font is selected only for this call and then deselected, so a later size change
    // can safely delete it.
    const Selected font(dc, native_.Font(fontSize_, fontStyle_, pixelsPerInch_));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, win32::ColorRef(fontColor_));
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const std::wstring wide = win32::Wide(text);
    ::TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

// Measured with the same cached font TextOut selects, so widths match what is drawn.
int TCanvas::TextWidth(const std::string& text) {
    const Selected font(native_.dc, native_.Font(fontSize_, fontStyle_, pixelsPerInch_));
    const std::wstring wide = win32::Wide(text);
    SIZE size{};
    ::GetTextExtentPoint32W(native_.dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

// The height is the font's ascent plus descent and does not depend on the text.
int TCanvas::TextHeight(const std::string& /*text*/) {
    const Selected font(native_.dc, native_.Font(fontSize_, fontStyle_, pixelsPerInch_));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(native_.dc, &metrics);
    return metrics.tmHeight;
}

// ---- TBitmap ----------------------------------------------------------------------

struct TBitmap::Native {
    struct DcDeleter {
        void operator()(HDC dc) const { ::DeleteDC(dc); }
    };
    std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> dc;
    GdiObject<HBITMAP> bitmap;
    HGDIOBJ previous = nullptr;
    std::uint8_t* bits = nullptr;  // top-down rows of blue, green, red, unused
    TCanvas::Native canvas;

    // Members are destroyed in reverse order, so the bitmap goes before the DC. Selecting the
    // original object back first means the bitmap is no longer selected when DeleteObject runs.
    ~Native() {
        if (dc && previous != nullptr) ::SelectObject(dc.get(), previous);
    }
};

// Each side is at least 1 pixel, so a zero or negative size still gives a valid bitmap.
TBitmap::TBitmap(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      native_(std::make_unique<Native>()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel, rows have no padding, so a row is exactly width × 4 bytes. Pixel and
    // SaveToPngFile both rely on this.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    native_->dc.reset(::CreateCompatibleDC(nullptr));
    void* bits = nullptr;
    native_->bitmap.reset(
        ::CreateDIBSection(native_->dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // Throws with the size in the message if the DC, the section or its bits could not be made.
    if (!native_->dc || !native_->bitmap || bits == nullptr)
        throw std::runtime_error("Kein Speicher für ein Bild von " + std::to_string(width_) +
                                 " × " + std::to_string(height_) + " Punkten");
    native_->bits = static_cast<std::uint8_t*>(bits);
    // Setting every byte to 0xFF starts the picture white.
    std::memset(bits, 0xFF,
                static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    native_->previous = ::SelectObject(native_->dc.get(), native_->bitmap.get());
    native_->canvas.dc = native_->dc.get();
    canvas_ = std::make_unique<TCanvas>(native_->canvas, width_, height_, win32::kLayoutDpi);
}

// The canvas refers to native_->canvas. Resetting it here destroys it before native_, whatever
// order the members are declared in.
TBitmap::~TBitmap() {
    canvas_.reset();
}

TColor TBitmap::Pixel(int x, int y) const {
    // Coordinates outside the bitmap read as black instead of reading past the bits.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
    ::GdiFlush();  // GDI may still hold drawing back
    // With width 100, the pixel at x 3, y 2 starts at (2 × 100 + 3) × 4 = 812.
    const std::uint8_t* pixel =
        native_->bits + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) *
                            4;
    return RGBColor(pixel[2], pixel[1], pixel[0]);
}

namespace {

// The system allocates the message, and LocalFree releases it. Trailing line breaks, spaces and
// full stops are removed so the text can sit inside a longer sentence. An unknown code gives
// "Fehler" followed by the number.
std::string SystemText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "Fehler " + std::to_string(code) : win32::Utf8(text);
}

struct FileCloser {
    void operator()(HANDLE file) const { ::CloseHandle(file); }
};

}  // namespace

// Flushes GDI, turns the blue-green-red-unused pixels into RGB triples, encodes them as PNG and
// writes the file. CREATE_ALWAYS replaces an existing file. Share mode 0 keeps others from opening
// it while it is written.
void TBitmap::SaveToPngFile(const std::string& path) const {
    ::GdiFlush();
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
    const std::uint8_t* pixel = native_->bits;
    for (int i = 0; i < width_ * height_; ++i, pixel += 4) {
        rgb.push_back(pixel[2]);
        rgb.push_back(pixel[1]);
        rgb.push_back(pixel[0]);
    }
    const std::vector<std::uint8_t> bytes = png::EncodeRgb(width_, height_, rgb);
    const HANDLE opened = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        throw std::runtime_error(backend::CannotWriteMessage(path, SystemText(::GetLastError())));
    // The handle is closed on every way out, including the throw below.
    const std::unique_ptr<void, FileCloser> file(opened);
    DWORD written = 0;
    // A write that stores fewer bytes than given counts as a failure.
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size())
        throw std::runtime_error(backend::CannotWriteMessage(path, SystemText(::GetLastError())));
}
