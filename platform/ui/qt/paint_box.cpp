// The paint box, the drop-down list and the read-only text, with Qt.
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>

#include <cstring>
#include <memory>

#include "backend.h"
#include "png_writer.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::As;
using qtui::Parent;
using qtui::Place;
using qtui::ToQColor;
using qtui::ToQString;

// ---- TPaintBox ----------------------------------------------------------------------

namespace {

// Only the right and middle buttons are told apart. Every other Qt button, extra side buttons
// included, becomes mbLeft.
TMouseButton ButtonOf(Qt::MouseButton button) {
    return button == Qt::RightButton    ? TMouseButton::mbRight
           : button == Qt::MiddleButton ? TMouseButton::mbMiddle
                                        : TMouseButton::mbLeft;
}

// Paints only: every picture comes from the program's OnPaint.
class PaintBoxWidget : public QWidget {
  public:
    // StrongFocus lets clicks focus the box so keys reach OnKeyDown. Mouse tracking delivers moves
    // with no button held, so OnMouseMove sees hovering. The opaque attribute skips Qt's own
    // erase, because paintEvent fills the whole rectangle itself.
    explicit PaintBoxWidget(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Null until the TPaintBox constructor sets it after placing the widget. Every handler checks
    // it, so events arriving before then are ignored.
    TPaintBox* box = nullptr;

  protected:
    // The fill always happens, so a box without OnPaint shows the button face rather than stale
    // pixels.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        // The form's ground first, as the Win32 paint box starts.
        painter.fillRect(rect(), ToQColor(clBtnFace));
        if (box == nullptr || !box->OnPaint) return;
        // Only the widget's painter is given and no image, so the canvas draws straight through
        // it. The canvas exists only during this event, at a fixed 96 pixels per inch.
        TCanvas::Native native;
        native.painter = &painter;
        TCanvas canvas(native, width(), height(), 96);
        // Dispatch shows an exception escaping OnPaint and lets the paint event return normally.
        // The reference capture is valid because Dispatch runs the handler at once.
        TApplication::Dispatch([&] { box->OnPaint(canvas); });
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The position is rounded to whole pixels of the control before the handler sees it.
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
        // Only the vertical wheel is reported. Qt gives eighths of a degree, usually 120 per
        // notch, matching the header's contract: one notch away from the user gives 120.
        const int delta = event->angleDelta().y();
        // Ignoring the event lets it go on to the parent when there is no handler or the scroll is
        // purely horizontal (vertical delta 0).
        if (box == nullptr || !box->OnMouseWheel || delta == 0) {
            event->ignore();
            return;
        }
        TApplication::Dispatch(
            [&] { box->OnMouseWheel(delta, qtui::ShiftOf(event->modifiers()), at.x(), at.y()); });
    }
    // Fires when the pointer leaves the widget, so a chart can drop its hover state.
    void leaveEvent(QEvent* /*event*/) override {
        if (box != nullptr && box->OnMouseLeave)
            TApplication::Dispatch([this] { box->OnMouseLeave(); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        // FromQtKey yields 0 for keys without a virtual-key code.
        const TKey key = qtui::FromQtKey(event->key());
        // Unmapped keys and Tab go to QWidget's default handling rather than OnKeyDown. A key the
        // handler does get stays accepted, even if the handler does nothing with it.
        if (box == nullptr || !box->OnKeyDown || key == 0 || key == vkTab) {
            QWidget::keyPressEvent(event);
            return;
        }
        TApplication::Dispatch([&] { box->OnKeyDown(key, qtui::ShiftOf(event->modifiers())); });
    }
};

}  // namespace

// Place parents the widget to the form's window, names it, sets its geometry and shows it. The
// back pointer is set only after TControl owns the widget.
TPaintBox::TPaintBox(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<PaintBoxWidget>(&Parent(owner)), name, bounds)) {
    As<PaintBoxWidget>(*this).box = this;
}

// update() posts one paint event to the message loop and merges repeated requests, so calling it
// often is cheap.
void TPaintBox::Invalidate() {
    As<QWidget>(*this).update();
}

bool TPaintBox::Focused() const {
    return As<QWidget>(*this).hasFocus();
}

// An empty text hides any tip instead of showing an empty one.
void TPaintBox::ShowHintAt(const std::string& text, int x, int y) {
    QWidget& widget = As<QWidget>(*this);
    if (text.empty()) {
        QToolTip::hideText();
        return;
    }
    // The point is mapped from the control's pixels to screen coordinates, which QToolTip expects.
    QToolTip::showText(widget.mapToGlobal(QPoint(x, y)), ToQString(text), &widget);
}

// QToolTip has one tip for the application, so this hides whatever tip is shown, not only this
// box's.
void TPaintBox::HideHint() {
    QToolTip::hideText();
}

// ---- TComboBox ------------------------------------------------------------------

TComboBox::TComboBox(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QComboBox>(&Parent(owner)), name, bounds)) {
    QComboBox& box = As<QComboBox>(*this);
    // Not editable, so Text() is always one of the items or empty.
    box.setEditable(false);
    // Only the user's choices: the program's own are made with signals blocked.
    QObject::connect(&box, &QComboBox::currentIndexChanged, &box, [this] {
        // currentIndexChanged is blocked by QSignalBlocker in every setter below, so only the
        // user's choices reach OnChange, run through Dispatch.
        TApplication::Dispatch([this] {
            if (OnChange) OnChange();
        });
    });
}

std::vector<std::string> TComboBox::Items() const {
    const QComboBox& box = As<QComboBox>(*this);
    std::vector<std::string> items;
    // Texts are read back from Qt each call and converted to UTF-8.
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    QComboBox& box = As<QComboBox>(*this);
    // Blocking signals keeps clear() and addItem() from calling OnChange.
    const QSignalBlocker quiet(box);
    box.clear();
    for (const std::string& item : items) box.addItem(ToQString(item));
    // Qt selects item 0 when the first item goes into an empty list. Resetting to -1 gives the
    // "none chosen" the header promises: items {"a", "b"} leave ItemIndex -1 and Text empty.
    box.setCurrentIndex(-1);
}

void TComboBox::AddItem(const std::string& item) {
    QComboBox& box = As<QComboBox>(*this);
    const QSignalBlocker quiet(box);
    // An empty list has index -1 here, and addItem would make it 0. Restoring keeps -1. With item
    // 2 chosen, the new item is appended and 2 stays chosen.
    const int chosen = box.currentIndex();
    box.addItem(ToQString(item));
    // Qt chooses the first item added to an empty list; the program did not.
    box.setCurrentIndex(chosen);
}

int TComboBox::ItemIndex() const {
    // -1 when nothing is chosen or the list is empty.
    return As<QComboBox>(*this).currentIndex();
}

void TComboBox::SetItemIndex(int index) {
    QComboBox& box = As<QComboBox>(*this);
    const QSignalBlocker quiet(box);
    // Out-of-range values become -1. With 3 items, indexes 3 and 5 both clear the choice, and no
    // OnChange runs.
    box.setCurrentIndex(index >= 0 && index < box.count() ? index : -1);
}

std::string TComboBox::Text() const {
    // Empty when the index is -1.
    return As<QComboBox>(*this).currentText().toStdString();
}

bool TComboBox::Focused() const {
    return As<QComboBox>(*this).hasFocus();
}

// ---- TMemo ---------------------------------------------------------------------------

TMemo::TMemo(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QPlainTextEdit>(&Parent(owner)), name, bounds)) {
    QPlainTextEdit& memo = As<QPlainTextEdit>(*this);
    // Read-only, so neither the user nor the keyboard can change the text. SetText is the only way
    // in.
    memo.setReadOnly(true);
    // Read with the keyboard too, as a screen reader's user does.
    memo.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves the focus to the next control instead of staying inside the text.
    memo.setTabChangesFocus(true);
}

std::string TMemo::Text() const {
    return As<QPlainTextEdit>(*this).toPlainText().toStdString();
}

void TMemo::SetText(const std::string& text) {
    QPlainTextEdit& memo = As<QPlainTextEdit>(*this);
    // setPlainText would move the cursor and scroll position to the start, so equal text (compared
    // as QString) is left untouched.
    if (memo.toPlainText() == ToQString(text)) return;  // keeps the reader's place
    memo.setPlainText(ToQString(text));
}
