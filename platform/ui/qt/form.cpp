// The form's top-level window.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::ToQString;
using qtui::WindowFont;

namespace {

// The form's top-level window: its close button and sizing go to the form.
class FormWindow : public QWidget {
  public:
    // No parent makes it a top-level window.
    explicit FormWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
    TForm* form = nullptr;  // set once the form is made

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The form hears of the close first, then the close is always accepted; this handler never
        // refuses it.
        if (form != nullptr) TForm::Native::Closing(*form);
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Resize events that leave the size unchanged are not passed on.
        if (form != nullptr && event->size() != event->oldSize()) TForm::Native::Resized(*form);
    }
};

}  // namespace

// ---- TForm ------------------------------------------------------------------

TForm::TForm(std::string name, const std::string& caption, int clientWidth, int clientHeight,
             TBorderStyle borderStyle)
    : borderStyle_(borderStyle), native_(std::make_unique<Native>()) {
    // CustomizeWindowHint makes only the listed title-bar buttons appear.
    const Qt::WindowFlags frame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                  Qt::WindowCloseButtonHint;
    auto window = std::make_unique<FormWindow>(borderStyle == TBorderStyle::bsSizeable
                                                   ? frame | Qt::WindowMaximizeButtonHint
                                                   : frame | Qt::MSWindowsFixedSizeDialogHint);
    window->setObjectName(ToQString(name));
    window->setWindowTitle(ToQString(caption));
    // setFixedSize makes the minimum and maximum sizes equal, which Resizable() tests.
    if (borderStyle == TBorderStyle::bsSizeable)
        window->resize(clientWidth, clientHeight);
    else
        window->setFixedSize(clientWidth, clientHeight);
    window->setFont(WindowFont());
    QPalette palette = window->palette();
    // The background takes the palette's button colour; autoFill makes the widget actually paint
    // it.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setWindowIcon(qtui::ProgramIcon());
    // Linked only after setup, so resize events raised while the window is still being built do
    // not reach the form.
    window->form = this;
    native_->window = std::move(window);
}

TForm::~TForm() = default;

std::string TForm::Caption() const {
    return native_->window->windowTitle().toStdString();
}
void TForm::SetCaption(const std::string& caption) {
    native_->window->setWindowTitle(ToQString(caption));
}
int TForm::ClientWidth() const {
    // Qt's widget size excludes the frame, so it is the client area.
    return native_->window->width();
}
int TForm::ClientHeight() const {
    return native_->window->height();
}

bool TForm::Resizable() const {
    // True unless setFixedSize pinned the minimum and maximum sizes together.
    return native_->window->minimumSize() != native_->window->maximumSize();
}
bool TForm::HasMaximizeButton() const {
    return native_->window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}
bool TForm::HasMinimizeButton() const {
    return native_->window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
}

void TForm::Show() {
    QWidget& window = *native_->window;
    // The window is centred on the primary screen's available area at each Show. With no primary
    // screen, its position is left as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
    // Reset so a form that was closed can be shown again.
    closed_ = false;
    window.show();
}

bool TForm::Visible() const {
    return native_->window->isVisible();
}

void TForm::Close() {
    // The same close event as the close button's.
    native_->window->close();
}

void TForm::BringToFront() {
    QWidget& window = *native_->window;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

// TShiftState bits become Qt modifiers, and the key goes through ToQtKey, which gives 0 for keys
// it does not know.
void TForm::AddShortcut(TShortCut keys, std::function<void()> call) {
    // Owned by the window; active while the window is.
    auto* shortcut =
        new QShortcut(QKeySequence(QKeyCombination(
                          static_cast<Qt::KeyboardModifiers>(
                              ((keys.Shift & ssCtrl) != 0 ? Qt::ControlModifier : Qt::NoModifier) |
                              ((keys.Shift & ssAlt) != 0 ? Qt::AltModifier : Qt::NoModifier) |
                              ((keys.Shift & ssShift) != 0 ? Qt::ShiftModifier : Qt::NoModifier)),
                          static_cast<Qt::Key>(qtui::ToQtKey(keys.Key)))),
                      native_->window.get());
    // Fires only while this window is the active window.
    shortcut->setContext(Qt::WindowShortcut);
    // The shortcut is the connection's context, so the connection ends with it. An empty call is
    // skipped.
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [call = std::move(call)] {
        TApplication::Dispatch([&call] {
            if (call) call();
        });
    });
}

// Posts the call to the window's event loop and returns at once; the call runs on a later loop
// pass.
void TForm::Queue(std::function<void()> call) {
    // A call queued to the window: Qt drops it with the window.
    QMetaObject::invokeMethod(
        native_->window.get(),
        [call = std::move(call)] {
            TApplication::Dispatch([&call] {
                if (call) call();
            });
        },
        Qt::QueuedConnection);
}
