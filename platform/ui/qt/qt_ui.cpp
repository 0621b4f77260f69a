// The UI classes drawn with Qt 6 Widgets.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include "backend.h"
#include "lamp_widget.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::As;
using qtui::Parent;
using qtui::Place;
using qtui::ToQColor;
using qtui::ToQString;
using qtui::WindowFont;

namespace {

// The icon the program named at start-up; none before it did.
QIcon ProgramIcon() {
    // Read when called: forms made before SetIcon get a null icon. A name resolves to a Qt
    // resource under ":/icons/".
    const std::string& name = TApplication::Instance().Icon();
    return name.empty() ? QIcon() : QIcon(QStringLiteral(":/icons/") + ToQString(name));
}

// Defaults used when SetCommandLine was never called: one argument, the program's name, then a
// null entry. QApplication keeps references to argc and argv, so these have static storage.
int g_argc = 1;
char g_programName[] = "linkwart";
char* g_defaultArgv[] = {g_programName, nullptr};
char** g_argv = g_defaultArgv;
// Owns the QApplication. Run and the exit handler reset it after the forms are gone.
std::unique_ptr<QApplication> g_application;

}  // namespace

namespace {

// The form's top-level window: its close button and sizing go to the form.
class FormWindow : public QWidget {
  public:
    // A top-level window (no parent) with the frame flags the form chose.
    explicit FormWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
    TForm* form = nullptr;  // set once the form is made

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The form runs its close handling first. The event is always accepted, so the window
        // always hides afterwards.
        if (form != nullptr) TForm::Native::Closing(*form);
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override {
        // Qt's handling runs first, so the new size is in place before OnResize reads ClientWidth
        // or ClientHeight. An event with the same old and new size calls nothing.
        QWidget::resizeEvent(event);
        if (form != nullptr && event->size() != event->oldSize()) TForm::Native::Resized(*form);
    }
};

}  // namespace

// The QTimer lives inside the TTimer's native part and goes with it.
struct TTimer::Native {
    QTimer timer;
};

TControl::NativePtr qtui::Place(std::unique_ptr<QWidget> widget, const std::string& name,
                                TRect bounds) {
    // The object name lets the widget be found by the control's name.
    widget->setObjectName(ToQString(name));
    widget->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    // Children created after their parent is shown stay hidden unless shown explicitly, so every
    // control is shown here.
    widget->show();
    // The native part takes ownership of the widget. It is freed through NativeDeleter.
    return TControl::NativePtr(new TControl::Native{std::move(widget)});
}

// ---- TControl ---------------------------------------------------------------

TControl::~TControl() = default;

// Defined here, where Native is complete. The header only declares it, so TControl's unique_ptr
// can delete it. Deleting it destroys the widget.
void TControl::NativeDeleter::operator()(Native* native) const {
    delete native;
}

bool TControl::Visible() const {
    // isHidden reports the control's own flag. A control on a form not yet shown still reads
    // visible, where isVisible would say false.
    return !native_->widget->isHidden();
}

void TControl::SetVisible(bool visible) {
    native_->widget->setVisible(visible);
}

TRect TControl::BoundsRect() const {
    // Qt's geometry is relative to the parent, the form's client area, as BoundsRect promises.
    const QRect r = native_->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void TControl::SetBounds(const TRect& bounds) {
    native_->widget->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

void TControl::SetFocus() {
    native_->widget->setFocus(Qt::OtherFocusReason);
}

// ---- TLabel -----------------------------------------------------------------

TLabel::TLabel(TForm& owner, std::string name, TRect bounds, const std::string& caption)
    : TControl(name,
               Place(std::make_unique<QLabel>(ToQString(caption), &Parent(owner)), name, bounds)) {}

std::string TLabel::Caption() const {
    return As<QLabel>(*this).text().toStdString();
}

void TLabel::SetCaption(const std::string& caption) {
    QLabel& label = As<QLabel>(*this);
    label.setText(ToQString(caption));
    // The auto-size: the width follows the new text and the height stays. A caption 57 pixels wide
    // makes the label 57 wide.
    label.resize(TextWidth(), label.height());
}

void TLabel::SetFontStyle(TFontStyle style) {
    // Stored for the FontStyle getter. Only the bold flag of the current font changes, so its face
    // and size remain.
    fontStyle_ = style;
    QLabel& label = As<QLabel>(*this);
    QFont font = label.font();
    font.setBold(style == TFontStyle::Bold);
    label.setFont(font);
}

void TLabel::SetFontColor(TColor color) {
    fontColor_ = color;
    QLabel& label = As<QLabel>(*this);
    QPalette palette = label.palette();
    // QLabel draws its text in the WindowText role. A system colour is resolved to RGB once, when
    // set.
    palette.setColor(QPalette::WindowText, ToQColor(color));
    label.setPalette(palette);
}

int TLabel::TextWidth() const {
    const QLabel& label = As<QLabel>(*this);
    // The advance of the caption in the label's own font, bold included, without margins.
    return QFontMetrics(label.font()).horizontalAdvance(label.text());
}

// ---- TEdit ------------------------------------------------------------------

TEdit::TEdit(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QLineEdit>(&Parent(owner)), name, bounds)) {
    QLineEdit& edit = As<QLineEdit>(*this);
    // textChanged fires for SetText as well as for typing, so OnChange runs on the program's
    // changes too.
    QObject::connect(&edit, &QLineEdit::textChanged, [this] {
        TApplication::Dispatch([this] {
            if (OnChange) OnChange();
        });
    });
}

std::string TEdit::Text() const {
    return As<QLineEdit>(*this).text().toStdString();
}

void TEdit::SetText(const std::string& text) {
    As<QLineEdit>(*this).setText(ToQString(text));
}

bool TEdit::Focused() const {
    return As<QLineEdit>(*this).hasFocus();
}

// ---- TButton ----------------------------------------------------------------

TButton::TButton(TForm& owner, std::string name, TRect bounds, const std::string& caption,
                 int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QPushButton>(ToQString(caption), &Parent(owner)), name,
                           bounds)) {
    QPushButton& button = As<QPushButton>(*this);
    // Enter in the address box must not start a run.
    button.setAutoDefault(false);
    button.setDefault(false);
    // clicked fires for the user's press and for click(), so both reach OnClick through Dispatch.
    QObject::connect(&button, &QPushButton::clicked, [this] {
        TApplication::Dispatch([this] {
            if (OnClick) OnClick();
        });
    });
}

std::string TButton::Caption() const {
    return As<QPushButton>(*this).text().toStdString();
}

void TButton::SetCaption(const std::string& caption) {
    As<QPushButton>(*this).setText(ToQString(caption));
}

bool TButton::IsDefault() const {
    const QPushButton& button = As<QPushButton>(*this);
    // Both flags are cleared in the constructor, so this is false unless something sets one later.
    return button.isDefault() || button.autoDefault();
}

void TButton::Click() {
    // Emits clicked synchronously, so OnClick has run when Click returns.
    As<QPushButton>(*this).click();
}

// ---- TTimer -----------------------------------------------------------------

TTimer::TTimer() : native_(std::make_unique<Native>()) {
    // A precise timer keeps to the millisecond instead of Qt's coarse default, which may fire up
    // to 5 % off.
    native_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&native_->timer, &QTimer::timeout, [this] {
        TApplication::Dispatch([this] {
            if (OnTimer) OnTimer();
        });
    });
    // The member defaults are set by now (enabled, 1000 ms), so a new timer starts ticking at
    // once.
    Restart();
}

TTimer::~TTimer() = default;

void TTimer::Restart() {
    // Stopping first makes any new interval count from now. A disabled timer or an interval of 0
    // stays stopped instead of firing on every loop pass.
    native_->timer.stop();
    if (enabled_ && interval_ > 0) native_->timer.start(static_cast<int>(interval_));
}

// ---- Lamp -------------------------------------------------------------------

TControl::NativePtr backend::CreateLamp(TForm& owner, const std::string& name, TRect bounds) {
    return Place(std::make_unique<LampWidget>(&Parent(owner)), name, bounds);
}

void backend::PaintLampNow(TControl::Native& lamp, TColor color) {
    // Valid only for a native part made by CreateLamp, whose widget is a LampWidget.
    auto& widget = static_cast<LampWidget&>(*lamp.widget);
    widget.SetColor(ToQColor(color));
    // repaint(), not update(): the run keeps the loop busy, the lamp must show now.
    widget.repaint();
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(std::string name, const std::string& caption, int clientWidth, int clientHeight,
             TBorderStyle borderStyle)
    : borderStyle_(borderStyle), native_(std::make_unique<Native>()) {
    // CustomizeWindowHint drops Qt's default decorations, so only the title, system menu, minimise
    // and close buttons listed here appear.
    const Qt::WindowFlags frame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                  Qt::WindowCloseButtonHint;
    auto window = std::make_unique<FormWindow>(borderStyle == TBorderStyle::bsSizeable
                                                   ? frame | Qt::WindowMaximizeButtonHint
                                                   : frame | Qt::MSWindowsFixedSizeDialogHint);
    window->setObjectName(ToQString(name));
    window->setWindowTitle(ToQString(caption));
    if (borderStyle == TBorderStyle::bsSizeable)
        window->resize(clientWidth, clientHeight);
    else
        window->setFixedSize(clientWidth, clientHeight);
    window->setFont(WindowFont());
    QPalette palette = window->palette();
    // The window's ground takes the button colour, the button face of the header. Auto-fill makes
    // Qt paint it.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // The icon is read now, so only SetIcon calls made before the form is built show.
    window->setWindowIcon(ProgramIcon());
    // Set last: close and resize events during setup do not reach a half-built form.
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
    // A top-level widget's size excludes the window frame, so this is the client area.
    return native_->window->width();
}
int TForm::ClientHeight() const {
    return native_->window->height();
}

bool TForm::Resizable() const {
    // Equal minimum and maximum mean fixed. A bsSingle 400x300 form has both at 400x300 and reads
    // false.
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
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Each showing centres the window on the primary screen's work area. For an area of
        // 1920x1040 at the origin and a 400x300 window, the centres are (959, 519) and (199, 149),
        // so it moves to (760, 370). Without a primary screen the system places it.
        window.move(area.center() - window.rect().center());
    }
    // Cleared so HandleClose runs again for this showing.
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
    // Clears only the minimised bit, so a window that was maximised comes back maximised.
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

// The Ctrl, Alt and Shift flags become Qt modifiers. ToQtKey gives 0 for a key it cannot map.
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
    // WindowShortcut fires whichever child of this window has the focus, and only while the window
    // is active.
    shortcut->setContext(Qt::WindowShortcut);
    // The call is moved into the connection, so it lives exactly as long as the shortcut. Dispatch
    // shows what escapes it, and an empty function does nothing.
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [call = std::move(call)] {
        TApplication::Dispatch([&call] {
            if (call) call();
        });
    });
}

void TForm::Queue(std::function<void()> call) {
    // A call queued to the window: Qt drops it with the window.
    QMetaObject::invokeMethod(
        native_->window.get(),
        [call = std::move(call)] {
            // Runs on the window's thread from its event queue, in posting order. This is what
            // lets a worker thread hand over results.
            TApplication::Dispatch([&call] {
                if (call) call();
            });
        },
        Qt::QueuedConnection);
}

// ---- Tooltips, accessible texts, context menu, clipboard -------------------

void backend::ApplyToolTip(TControl::Native& control, const std::string& text) {
    // An empty text leaves the control with no tooltip.
    control.widget->setToolTip(ToQString(text));
}

void backend::ApplyAccessibleText(TControl::Native& control, const std::string& name,
                                  const std::string& description) {
    // Each change is an event for assistive technology: send only real ones.
    QWidget& widget = *control.widget;
    // The comparison skips the set, and so the accessibility event, when the text is unchanged.
    if (const QString text = ToQString(name); widget.accessibleName() != text)
        widget.setAccessibleName(text);
    if (const QString text = ToQString(description); widget.accessibleDescription() != text)
        widget.setAccessibleDescription(text);
}

void backend::ApplyPopupMenu(TForm& form, TPopupMenu* menu) {
    // Controls without a menu of their own pass the request to the form;
    // the address box keeps its standard menu.
    QWidget& window = *form.NativeForm().window;
    // Removes every earlier handler first, so calling this again, even with another menu, leaves
    // exactly one handler.
    QObject::disconnect(&window, &QWidget::customContextMenuRequested, nullptr, nullptr);
    // The menu is kept only as a pointer, so it must stay alive while it is set.
    window.setContextMenuPolicy(menu != nullptr ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    if (menu == nullptr) return;
    QObject::connect(
        &window, &QWidget::customContextMenuRequested, &window,
        [&window, menu](const QPoint& where) {
            // Built afresh each time, so items always match the menu.
            auto* popup = new QMenu(&window);
            popup->setObjectName(QStringLiteral("LinkwartContextMenu"));
            // Each popup deletes itself once closed, so menus built afresh do not pile up.
            popup->setAttribute(Qt::WA_DeleteOnClose);
            const auto& items = menu->Items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                // QMenu shows text after a tab as the shortcut column, which ShownText supplies.
                QAction* action = popup->addAction(ToQString(TPopupMenu::ShownText(items[i])));
                // The index is captured by value. Click runs that item's handler with its
                // exceptions shown.
                QObject::connect(action, &QAction::triggered, popup, [menu, i] { menu->Click(i); });
            }
            // popup() does not block: the handler returns and the choice arrives later through
            // triggered.
            popup->popup(window.mapToGlobal(where));
        });
}

void backend::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(ToQString(text));
}

std::string backend::ClipboardText() {
    return QGuiApplication::clipboard()->text().toStdString();
}

// Qt keeps a stack of override cursors, so calls must pair up. Two busy calls and one idle call
// still leave the wait cursor.
void backend::ShowBusyPointer(bool busy) {
    // Qt applies an override cursor to its windows at once.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// ---- TApplication -----------------------------------------------------------

void SetCommandLine(int argc, char** argv) {
    // Must come before Initialize, because QApplication reads these at construction. The pointers
    // are kept, so argv must stay valid.
    g_argc = argc;
    g_argv = argv;
}

void TApplication::Initialize() {
    // Only the first call creates the application. Later calls just reapply the settings below.
    if (QCoreApplication::instance() == nullptr) {
        g_application = std::make_unique<QApplication>(g_argc, g_argv);
        // The window and the application object must go before Qt's own
        // statics do, also when Run() never comes (tests).
        std::atexit([] {
            // Forms and their widgets go first, then the QApplication, whose destruction they need
            // to precede.
            TApplication::Instance().ReleaseForms();
            TApplication::Instance().SetMainForm(nullptr);
            g_application.reset();
        });
    }
    // The main form's closing ends the program, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
    // The application-wide font also reaches dialogs and message boxes that are not children of a
    // form.
    QApplication::setFont(WindowFont());
    QApplication::setWindowIcon(ProgramIcon());
}

int TApplication::Run() {
    // Blocks in exec() until EndMessageLoop or QCoreApplication::exit.
    if (mainForm_) mainForm_->Show();
    const int exitCode = QApplication::exec();
    // Widgets are destroyed while the QApplication still exists, further forms before the main
    // form.
    ReleaseForms();
    mainForm_.reset();
    g_application.reset();
    return exitCode;
}

void backend::RunLater(std::function<void()> call) {
    // Posted to the application object, so the call runs on the main thread from the loop,
    // whichever window exists.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void backend::EndMessageLoop() {
    // Ends exec() with code 0, which Run returns.
    QCoreApplication::exit(0);
}

bool backend::AskYesNo(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // German buttons with Qt's yes and no roles.
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    // No is the default, so Enter answers no.
    box.setDefaultButton(no);
    box.exec();
    // Only a click on Ja returns true. Escape, the close button or Nein give false.
    return box.clickedButton() == yes;
}

void backend::ShowErrorBox(const std::string& title, const std::string& text) {
    // The parent is the main form's window when there is one, so the box sits over it. Otherwise
    // it has none.
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(text), QMessageBox::Ok,
                    TApplication::Instance().MainForm()
                        ? TApplication::Instance().MainForm()->NativeForm().window.get()
                        : nullptr);
    // The object name lets the box be found by name while it is open.
    box.setObjectName(QStringLiteral("LinkwartErrorBox"));
    box.exec();
}
