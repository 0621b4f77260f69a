// Colours, keys, the canvas and bitmaps, with Qt.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "backend.h"
#include "png_writer.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::ToQColor;
using qtui::ToQString;

// ---- Colours and keys ---------------------------------------------------------

TColor ColorToRGB(TColor color) {
    // Plain RGB colours pass through unchanged. System colours are looked up in the application's
    // palette on each call, so they follow palette changes.
    if (!IsSystemColor(color)) return color;
    const QPalette palette = QApplication::palette();
    QColor resolved;
    switch (color) {
        case clWindow:
            resolved = palette.color(QPalette::Base);
            break;
        case clHighlight:
            resolved = palette.color(QPalette::Highlight);
            break;
        case clHighlightText:
            resolved = palette.color(QPalette::HighlightedText);
            break;
        case clBtnFace:
            resolved = palette.color(QPalette::Button);
            break;
        case clBtnShadow:
            resolved = palette.color(QPalette::Mid);
            break;
        case clGrayText:
            resolved = palette.color(QPalette::Disabled, QPalette::Text);
            break;
        case clBtnText:
            resolved = palette.color(QPalette::ButtonText);
            break;
        case clBtnHighlight:
            resolved = palette.color(QPalette::Light);
            break;
        case clInfoText:
            resolved = palette.color(QPalette::ToolTipText);
            break;
        case clInfoBk:
            resolved = palette.color(QPalette::ToolTipBase);
            break;
        // Any other system colour resolves to the window text colour.
        default:
            resolved = palette.color(QPalette::WindowText);
            break;
    }
    // The palette's alpha is dropped.
    return RGBColor(resolved.red(), resolved.green(), resolved.blue());
}

namespace {

// Keys whose codes share no arithmetic with Qt's; the table is searched linearly in both
// directions.
struct KeyPair {
    TKey key;
    int qt;
};
constexpr KeyPair kKeys[] = {
    {vkBack, Qt::Key_Backspace}, {vkTab, Qt::Key_Tab},       {vkReturn, Qt::Key_Return},
    {vkEscape, Qt::Key_Escape},  {vkSpace, Qt::Key_Space},   {vkPrior, Qt::Key_PageUp},
    {vkNext, Qt::Key_PageDown},  {vkEnd, Qt::Key_End},       {vkHome, Qt::Key_Home},
    {vkLeft, Qt::Key_Left},      {vkUp, Qt::Key_Up},         {vkRight, Qt::Key_Right},
    {vkDown, Qt::Key_Down},      {vkDelete, Qt::Key_Delete},
};

}  // namespace

int qtui::ToQtKey(TKey key) {
    // Qt's letters and digits are their ASCII codes too.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
    // Function keys map by offset, e.g. vkF1 + 4 gives Qt::Key_F1 + 4. A key with no match returns
    // 0.
    if (key >= vkF1 && key <= vkF12) return Qt::Key_F1 + (key - vkF1);
    for (const KeyPair& pair : kKeys)
        if (pair.key == key) return pair.qt;
    return 0;
}

TKey qtui::FromQtKey(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<TKey>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<TKey>(vkF1 + key - Qt::Key_F1);
    // The keypad's Enter also becomes vkReturn, so two Qt keys give one TKey, while
    // ToQtKey(vkReturn) gives only Key_Return.
    if (key == Qt::Key_Enter) return vkReturn;
    for (const KeyPair& pair : kKeys)
        if (pair.qt == key) return pair.key;
    // Unknown Qt keys give 0.
    return 0;
}

TShiftState qtui::ShiftOf(Qt::KeyboardModifiers modifiers) {
    // Only Shift, Alt and Ctrl are carried over and OR-ed together, e.g. Shift+Ctrl gives ssShift
    // | ssCtrl; Meta is dropped.
    return (modifiers.testFlag(Qt::ShiftModifier) ? ssShift : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? ssAlt : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? ssCtrl : 0);
}

// ---- TCanvas --------------------------------------------------------------------

namespace {

// Same looks on every system: no smoothing but the text's, a sans-serif
// face at the canvas's scale.
QFont CanvasFont(int points, TFontStyle style, int pixelsPerInch) {
    QFont font(QStringLiteral("Liberation Sans"));
    // If the named family is missing, the hint lets Qt choose another sans-serif face.
    font.setStyleHint(QFont::SansSerif);
    // Points to pixels, rounded to nearest (+36 is half of 72): 10 pt at 96 ppi gives (960 + 36) /
    // 72 = 13. Zero or negative sizes give 1.
    font.setPixelSize(std::max(1, (points * pixelsPerInch + 36) / 72));
    // Any style other than Bold draws at normal weight.
    font.setBold(style == TFontStyle::Bold);
    return font;
}

QPen CanvasPen(TColor color, int width, TPenStyle style) {
    // Flat caps and miter joins end a line exactly at its end points.
    QPen pen(ToQColor(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Dashes and gaps in pen widths, as the Win32 canvas draws them.
    if (style == TPenStyle::psDash) pen.setDashPattern({4, 2});
    // A width-3 dotted pen draws 3-pixel dots 3 pixels apart; any other style stays solid.
    if (style == TPenStyle::psDot) pen.setDashPattern({1, 1});
    return pen;
}

}  // namespace

namespace {
// Every drawing call passes through here, so each one starts with antialiasing off and the clip
// taken from the canvas's current clip rather than whatever an earlier call left on the shared
// painter.
QPainter& Prepared(TCanvas::Native& native, const std::optional<TRect>& clip) {
    QPainter& painter = native.Painter();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (clip)
        painter.setClipRect(QRect(clip->Left, clip->Top, clip->Width, clip->Height));
    else
        painter.setClipping(false);
    return painter;
}
}  // namespace

// Fills the exact rectangle, with no pen outline.
void TCanvas::FillRect(const TRect& rect, TColor color) {
    Prepared(native_, clip_)
        .fillRect(QRect(rect.Left, rect.Top, rect.Width, rect.Height), ToQColor(color));
}

void TCanvas::FrameRect(const TRect& rect, TColor color) {
    // Empty or negative sizes draw nothing.
    if (rect.Width <= 0 || rect.Height <= 0) return;
    QPainter& painter = Prepared(native_, clip_);
    const QColor c = ToQColor(color);
    // A one-pixel border drawn as four fills rather than a pen outline, so it stays inside the
    // rectangle, on the first row and column and on the rows and columns at Bottom() - 1 and
    // Right() - 1.
    painter.fillRect(QRect(rect.Left, rect.Top, rect.Width, 1), c);
    painter.fillRect(QRect(rect.Left, rect.Bottom() - 1, rect.Width, 1), c);
    painter.fillRect(QRect(rect.Left, rect.Top, 1, rect.Height), c);
    painter.fillRect(QRect(rect.Right() - 1, rect.Top, 1, rect.Height), c);
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
    QPainter& painter = Prepared(native_, clip_);
    // The pen is rebuilt from the pen fields on each call, so changes to them take effect on the
    // next line.
    painter.setPen(CanvasPen(penColor_, penWidth_, penStyle_));
    painter.drawLine(x1, y1, x2, y2);
}

void TCanvas::FillRects(const std::vector<TRect>& rects, TColor color) {
    if (rects.empty()) return;
    QPainter& painter = Prepared(native_, clip_);
    // In one call: the painter's own cost per fillRect is many times that of
    // filling a thin rectangle.
    std::vector<QRect> shapes;
    shapes.reserve(rects.size());
    for (const TRect& rect : rects)
        shapes.emplace_back(rect.Left, rect.Top, rect.Width, rect.Height);
    // save/restore return the pen and brush to their earlier state after the batch.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(color));
    painter.drawRects(shapes.data(), static_cast<int>(shapes.size()));
    painter.restore();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    // Fewer than two points draw nothing.
    if (points.size() < 2) return;
    QPolygon polygon;
    for (const TPoint& point : points) polygon << QPoint(point.X, point.Y);
    QPainter& painter = Prepared(native_, clip_);
    painter.setPen(CanvasPen(penColor_, penWidth_, penStyle_));
    painter.drawPolyline(polygon);
}

void TCanvas::Marker(TMarkerShape shape, int x, int y, int size, TColor color) {
    QPainter& painter = Prepared(native_, clip_);
    // Centred on (x, y): size 7 at x = 10 gives left = 7, covering columns 7 to 13.
    const int left = x - size / 2;
    const int top = y - size / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(color));
    switch (shape) {
        case TMarkerShape::msCircle:
            painter.drawEllipse(QRect(left, top, size, size));
            break;
        case TMarkerShape::msSquare:
            painter.fillRect(QRect(left, top, size, size), ToQColor(color));
            break;
        case TMarkerShape::msTriangle: {
            QPolygon triangle;
            // Apex at the top centre, base along the bottom edge.
            triangle << QPoint(x, top) << QPoint(left + size, top + size)
                     << QPoint(left, top + size);
            painter.drawPolygon(triangle);
            break;
        }
    }
    // Clears the brush so later shape calls on this painter do not fill with the marker's colour;
    // the pen stays NoPen.
    painter.setBrush(Qt::NoBrush);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter& painter = Prepared(native_, clip_);
    const QFont font = CanvasFont(fontSize_, fontStyle_, pixelsPerInch_);
    painter.setFont(font);
    painter.setPen(ToQColor(fontColor_));
    // y is the top of the text, and Qt draws at the baseline, so the ascent is added.
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), ToQString(text));
}

int TCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(CanvasFont(fontSize_, fontStyle_, pixelsPerInch_))
        .horizontalAdvance(ToQString(text));
}

int TCanvas::TextHeight(const std::string& /*text*/) {
    // The text is ignored: the result is the font's line height.
    return QFontMetrics(CanvasFont(fontSize_, fontStyle_, pixelsPerInch_)).height();
}

// ---- TBitmap ----------------------------------------------------------------------

struct TBitmap::Native {
    // The canvas's image pointer points at this image, so the two live and die together in one
    // allocation.
    QImage image;
    TCanvas::Native canvas;
};

// Sizes below 1 are raised to 1, so TBitmap(0, 0) is 1×1. Format_RGB32 has no alpha, and the
// canvas is drawn at 96 ppi.
TBitmap::TBitmap(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      native_(std::make_unique<Native>()) {
    native_->image = QImage(width_, height_, QImage::Format_RGB32);
    native_->image.fill(Qt::white);
    native_->canvas.image = &native_->image;
    canvas_ = std::make_unique<TCanvas>(native_->canvas, width_, height_, 96);
}

TBitmap::~TBitmap() {
    // The destructor body runs before native_ is destroyed, so the canvas goes first and End()
    // runs while the image still exists.
    canvas_.reset();
    native_->canvas.End();
}

TColor TBitmap::Pixel(int x, int y) const {
    // Painting is ended before the image is read, so pending drawing is included. Points outside
    // the bitmap read as clBlack.
    native_->canvas.End();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
    const QRgb rgb = native_->image.pixel(x, y);
    return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void TBitmap::SaveToPngFile(const std::string& path) const {
    native_->canvas.End();
    // Repacked to three bytes per pixel, top row first: 100×50 pixels gives 15000 bytes.
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
    for (int y = 0; y < height_; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(native_->image.constScanLine(y));
        for (int x = 0; x < width_; ++x) {
            rgb.push_back(static_cast<std::uint8_t>(qRed(line[x])));
            rgb.push_back(static_cast<std::uint8_t>(qGreen(line[x])));
            rgb.push_back(static_cast<std::uint8_t>(qBlue(line[x])));
        }
    }
    const std::vector<std::uint8_t> bytes = png::EncodeRgb(width_, height_, rgb);
    // fclose runs on scope exit, including when an exception is thrown.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               &std::fclose);
    if (!file) throw std::runtime_error(backend::CannotWriteMessage(path, std::strerror(errno)));
    // A short write or a failed flush both throw, with the message taken from errno.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0)
        throw std::runtime_error(backend::CannotWriteMessage(path, std::strerror(errno)));
}
