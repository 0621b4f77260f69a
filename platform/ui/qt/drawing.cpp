// The canvas, bitmaps, the paint box, the drop-down list, the read-only
// text and the save dialog, with Qt.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPolygon>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>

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

using qtui::As;
using qtui::Parent;
using qtui::Place;
using qtui::ToQColor;
using qtui::ToQString;

// ---- Colours and keys ---------------------------------------------------------

TColor ColorToRGB(TColor color) {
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
        default:
            resolved = palette.color(QPalette::WindowText);
            break;
    }
    return RGBColor(resolved.red(), resolved.green(), resolved.blue());
}

namespace {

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
    if (key >= vkF1 && key <= vkF12) return Qt::Key_F1 + (key - vkF1);
    for (const KeyPair& pair : kKeys)
        if (pair.key == key) return pair.qt;
    return 0;
}

TKey qtui::FromQtKey(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<TKey>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<TKey>(vkF1 + key - Qt::Key_F1);
    if (key == Qt::Key_Enter) return vkReturn;
    for (const KeyPair& pair : kKeys)
        if (pair.qt == key) return pair.key;
    return 0;
}

TShiftState qtui::ShiftOf(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? ssShift : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? ssAlt : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? ssCtrl : 0);
}

// ---- TCanvas --------------------------------------------------------------------

// A painter on a widget during its paint event, or a painter of its own on
// an image, begun when first drawn with and ended to read the image.
struct TCanvas::Native {
    QPainter* painter = nullptr;
    QImage* image = nullptr;
    std::optional<QPainter> own;

    QPainter& Painter() {
        if (painter != nullptr) return *painter;
        if (!own) own.emplace(image);
        return *own;
    }
    void End() { own.reset(); }
};

namespace {

// Same looks on every system: no smoothing but the text's, a sans-serif
// face at the canvas's scale.
QFont CanvasFont(int points, TFontStyle style, int pixelsPerInch) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, (points * pixelsPerInch + 36) / 72));
    font.setBold(style == TFontStyle::Bold);
    return font;
}

QPen CanvasPen(TColor color, int width, TPenStyle style) {
    QPen pen(ToQColor(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Dashes and gaps in pen widths, as the Win32 canvas draws them.
    if (style == TPenStyle::psDash) pen.setDashPattern({4, 2});
    if (style == TPenStyle::psDot) pen.setDashPattern({1, 1});
    return pen;
}

}  // namespace

namespace {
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

void TCanvas::FillRect(const TRect& rect, TColor color) {
    Prepared(native_, clip_)
        .fillRect(QRect(rect.Left, rect.Top, rect.Width, rect.Height), ToQColor(color));
}

void TCanvas::FrameRect(const TRect& rect, TColor color) {
    if (rect.Width <= 0 || rect.Height <= 0) return;
    QPainter& painter = Prepared(native_, clip_);
    const QColor c = ToQColor(color);
    painter.fillRect(QRect(rect.Left, rect.Top, rect.Width, 1), c);
    painter.fillRect(QRect(rect.Left, rect.Bottom() - 1, rect.Width, 1), c);
    painter.fillRect(QRect(rect.Left, rect.Top, 1, rect.Height), c);
    painter.fillRect(QRect(rect.Right() - 1, rect.Top, 1, rect.Height), c);
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
    QPainter& painter = Prepared(native_, clip_);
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
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(color));
    painter.drawRects(shapes.data(), static_cast<int>(shapes.size()));
    painter.restore();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.size() < 2) return;
    QPolygon polygon;
    for (const TPoint& point : points) polygon << QPoint(point.X, point.Y);
    QPainter& painter = Prepared(native_, clip_);
    painter.setPen(CanvasPen(penColor_, penWidth_, penStyle_));
    painter.drawPolyline(polygon);
}

void TCanvas::Marker(TMarkerShape shape, int x, int y, int size, TColor color) {
    QPainter& painter = Prepared(native_, clip_);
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
            triangle << QPoint(x, top) << QPoint(left + size, top + size)
                     << QPoint(left, top + size);
            painter.drawPolygon(triangle);
            break;
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter& painter = Prepared(native_, clip_);
    const QFont font = CanvasFont(fontSize_, fontStyle_, pixelsPerInch_);
    painter.setFont(font);
    painter.setPen(ToQColor(fontColor_));
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), ToQString(text));
}

int TCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(CanvasFont(fontSize_, fontStyle_, pixelsPerInch_))
        .horizontalAdvance(ToQString(text));
}

int TCanvas::TextHeight(const std::string& /*text*/) {
    return QFontMetrics(CanvasFont(fontSize_, fontStyle_, pixelsPerInch_)).height();
}

// ---- TBitmap ----------------------------------------------------------------------

struct TBitmap::Native {
    QImage image;
    TCanvas::Native canvas;
};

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
    canvas_.reset();
    native_->canvas.End();
}

TColor TBitmap::Pixel(int x, int y) const {
    native_->canvas.End();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
    const QRgb rgb = native_->image.pixel(x, y);
    return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void TBitmap::SaveToPngFile(const std::string& path) const {
    native_->canvas.End();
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
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               &std::fclose);
    if (!file) throw std::runtime_error(backend::CannotWriteMessage(path, std::strerror(errno)));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0)
        throw std::runtime_error(backend::CannotWriteMessage(path, std::strerror(errno)));
}

// ---- TPaintBox ----------------------------------------------------------------------

namespace {

TMouseButton ButtonOf(Qt::MouseButton button) {
    return button == Qt::RightButton    ? TMouseButton::mbRight
           : button == Qt::MiddleButton ? TMouseButton::mbMiddle
                                        : TMouseButton::mbLeft;
}

// Paints only: every picture comes from the program's OnPaint.
class PaintBoxWidget : public QWidget {
  public:
    explicit PaintBoxWidget(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    TPaintBox* box = nullptr;

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        // The form's ground first, as the Win32 paint box starts.
        painter.fillRect(rect(), ToQColor(clBtnFace));
        if (box == nullptr || !box->OnPaint) return;
        TCanvas::Native native;
        native.painter = &painter;
        TCanvas canvas(native, width(), height(), 96);
        TApplication::Dispatch([&] { box->OnPaint(canvas); });
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (box != nullptr && box->OnMouseDown)
            TApplication::Dispatch([&] {
                box->OnMouseDown(ButtonOf(event->button()), qtui::ShiftOf(event->modifiers()),
                                 at.x(), at.y());
            });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (box != nullptr && box->OnMouseMove)
            TApplication::Dispatch(
                [&] { box->OnMouseMove(qtui::ShiftOf(event->modifiers()), at.x(), at.y()); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (box != nullptr && box->OnMouseUp)
            TApplication::Dispatch([&] {
                box->OnMouseUp(ButtonOf(event->button()), qtui::ShiftOf(event->modifiers()), at.x(),
                               at.y());
            });
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint at = event->position().toPoint();
        const int delta = event->angleDelta().y();
        if (box == nullptr || !box->OnMouseWheel || delta == 0) {
            event->ignore();
            return;
        }
        TApplication::Dispatch(
            [&] { box->OnMouseWheel(delta, qtui::ShiftOf(event->modifiers()), at.x(), at.y()); });
    }
    void leaveEvent(QEvent* /*event*/) override {
        if (box != nullptr && box->OnMouseLeave)
            TApplication::Dispatch([this] { box->OnMouseLeave(); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        const TKey key = qtui::FromQtKey(event->key());
        if (box == nullptr || !box->OnKeyDown || key == 0 || key == vkTab) {
            QWidget::keyPressEvent(event);
            return;
        }
        TApplication::Dispatch([&] { box->OnKeyDown(key, qtui::ShiftOf(event->modifiers())); });
    }
};

}  // namespace

TPaintBox::TPaintBox(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<PaintBoxWidget>(&Parent(owner)), name, bounds)) {
    As<PaintBoxWidget>(*this).box = this;
}

void TPaintBox::Invalidate() {
    As<QWidget>(*this).update();
}

bool TPaintBox::Focused() const {
    return As<QWidget>(*this).hasFocus();
}

void TPaintBox::ShowHintAt(const std::string& text, int x, int y) {
    QWidget& widget = As<QWidget>(*this);
    if (text.empty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(widget.mapToGlobal(QPoint(x, y)), ToQString(text), &widget);
}

void TPaintBox::HideHint() {
    QToolTip::hideText();
}

// ---- TComboBox ------------------------------------------------------------------

TComboBox::TComboBox(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QComboBox>(&Parent(owner)), name, bounds)) {
    QComboBox& box = As<QComboBox>(*this);
    box.setEditable(false);
    // Only the user's choices: the program's own are made with signals blocked.
    QObject::connect(&box, &QComboBox::currentIndexChanged, &box, [this] {
        TApplication::Dispatch([this] {
            if (OnChange) OnChange();
        });
    });
}

std::vector<std::string> TComboBox::Items() const {
    const QComboBox& box = As<QComboBox>(*this);
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    QComboBox& box = As<QComboBox>(*this);
    const QSignalBlocker quiet(box);
    box.clear();
    for (const std::string& item : items) box.addItem(ToQString(item));
    box.setCurrentIndex(-1);
}

void TComboBox::AddItem(const std::string& item) {
    QComboBox& box = As<QComboBox>(*this);
    const QSignalBlocker quiet(box);
    const int chosen = box.currentIndex();
    box.addItem(ToQString(item));
    // Qt chooses the first item added to an empty list; the program did not.
    box.setCurrentIndex(chosen);
}

int TComboBox::ItemIndex() const {
    return As<QComboBox>(*this).currentIndex();
}

void TComboBox::SetItemIndex(int index) {
    QComboBox& box = As<QComboBox>(*this);
    const QSignalBlocker quiet(box);
    box.setCurrentIndex(index >= 0 && index < box.count() ? index : -1);
}

std::string TComboBox::Text() const {
    return As<QComboBox>(*this).currentText().toStdString();
}

bool TComboBox::Focused() const {
    return As<QComboBox>(*this).hasFocus();
}

// ---- TMemo ---------------------------------------------------------------------------

TMemo::TMemo(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QPlainTextEdit>(&Parent(owner)), name, bounds)) {
    QPlainTextEdit& memo = As<QPlainTextEdit>(*this);
    memo.setReadOnly(true);
    // Read with the keyboard too, as a screen reader's user does.
    memo.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo.setTabChangesFocus(true);
}

std::string TMemo::Text() const {
    return As<QPlainTextEdit>(*this).toPlainText().toStdString();
}

void TMemo::SetText(const std::string& text) {
    QPlainTextEdit& memo = As<QPlainTextEdit>(*this);
    if (memo.toPlainText() == ToQString(text)) return;  // keeps the reader's place
    memo.setPlainText(ToQString(text));
}

// ---- TSaveDialog -------------------------------------------------------------------

std::optional<std::string> backend::RunSaveDialog(const TSaveDialog& dialog) {
    QWidget* parent = dialog.Owner() != nullptr ? &Parent(*dialog.Owner()) : nullptr;
    QFileDialog files(parent, ToQString(dialog.Title()));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileType& type : FileTypesOf(dialog.Filter())) {
        QString patterns = ToQString(type.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        const QString description = ToQString(type.description);
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    if (!filters.isEmpty()) files.setNameFilters(filters);
    if (!dialog.DefaultExt().empty()) files.setDefaultSuffix(ToQString(dialog.DefaultExt()));
    if (!dialog.FileName().empty()) files.selectFile(ToQString(dialog.FileName()));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::nullopt;
    return files.selectedFiles().first().toStdString();
}
