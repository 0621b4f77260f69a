#include "harness.h"
#include "vcl.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace harness {

// Holds the pid of the started child and its exit code once it has been reaped, so that WaitFor
// and Stop never wait on a pid a second time.
struct ChildProcess::Native {
    pid_t pid = -1;
    std::optional<int> exitCode;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& outputFile)
    : native_(std::make_unique<Native>()) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a copy of a threaded process.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers stay valid in the child because words is not touched again before execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Only this descriptor carries O_CLOEXEC; the copies that dup2 makes on stdout and stderr do
    // not, so the child's output survives execv. execv does no PATH search, and a child whose
    // execv fails exits with 127.
    const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) throw std::runtime_error("cannot create " + outputFile);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output);
    // The parent closes its copy of the file before this check, so a failed fork leaks no
    // descriptor.
    if (pid < 0) throw std::runtime_error("fork failed");
    native_->pid = pid;
}

ChildProcess::~ChildProcess() {
    Stop();
}

// Polls waitpid every 10 ms until the deadline. A normal exit gives its status, and a death by
// signal gives 128 plus the signal number, so SIGTERM (15) gives 143. Returns nullopt on timeout
// or when waitpid fails. A timeout of 0 still polls once.
std::optional<int> ChildProcess::WaitFor(int timeoutMs) {
    if (native_->exitCode) return native_->exitCode;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(native_->pid, &status, WNOHANG);
        if (done == native_->pid) {
            native_->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return native_->exitCode;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Does nothing if the child has already been reaped. Otherwise it sends SIGTERM, then SIGKILL if
// the child has not ended after 5 s, and waits up to 5 s more. The destructor relies on this.
void ChildProcess::Stop() {
    if (native_->pid <= 0 || native_->exitCode) return;
    ::kill(native_->pid, SIGTERM);
    if (!WaitFor(5000)) {
        ::kill(native_->pid, SIGKILL);
        WaitFor(5000);
    }
}

std::string NativePath(const std::string& path) {
    return path;
}

bool RunningUnderWine() {
    return false;
}

bool OnlyTestNetworks() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool onlyTest = true;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const std::uint32_t host = ntohl(address->sin_addr.s_addr);
        const bool loopback = (host >> 24) == 127;
        // Compares the top 15 bits: 198.19.x.x (0xC613...) shifts to 0x6309, the same as 198.18,
        // while 198.20 gives 0x630A.
        const bool testRange = (host >> 17) == (0xC6120000u >> 17);  // 198.18.0.0/15
        if (!loopback && !testRange) onlyTest = false;
    }
    ::freeifaddrs(list);
    return onlyTest;
}

namespace {

// The control's widget: the backend names each widget after its control.
QWidget& WidgetOf(const TControl& control) {
    // Scans every widget of the application and throws on no match or on two matches, so object
    // names must be unique.
    QWidget* found = nullptr;
    const QString name = QString::fromStdString(control.Name());
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != name) continue;
        if (found != nullptr) throw std::runtime_error("two widgets named " + control.Name());
        found = widget;
    }
    if (found == nullptr) throw std::runtime_error("no widget named " + control.Name());
    return *found;
}

// With ms of 0 or less, no events are processed at all.
void ProcessEventsFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string ToolTipTextOf(const TControl& control) {
    return WidgetOf(control).toolTip().toStdString();
}

// Sends the tooltip request to the widget's centre and pumps for 50 ms so QToolTip can appear. It
// then hides the tip so the next call starts clean, and returns an empty string if no tip showed.
std::string HoverToolTipOf(const TControl& control) {
    // The event Qt sends when the mouse rests on a widget.
    QWidget& widget = WidgetOf(control);
    const QPoint middle = widget.rect().center();
    QHelpEvent rest(QEvent::ToolTip, middle, widget.mapToGlobal(middle));
    QApplication::sendEvent(&widget, &rest);
    ProcessEventsFor(50);
    const std::string text = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    QToolTip::hideText();
    return text;
}

std::string AccessibleTextOf(const TControl& control) {
    const QWidget& widget = WidgetOf(control);
    // The colon and space are always present, even when both texts are empty.
    return (widget.accessibleName() + QStringLiteral(": ") + widget.accessibleDescription())
        .toStdString();
}

// Returns the captions of the popup's non-separator actions, or an empty list if no menu opened.
// An action whose text equals pick is triggered, with the last match winning; without a match the
// menu is just closed.
std::vector<std::string> OpenContextMenuAt(const TControl& control, bool keyboard,
                                           const std::string& pick) {
    QWidget& widget = WidgetOf(control);
    const QPoint middle = widget.rect().center();
    // The event a right-click or Shift+F10 makes; a widget without a menu of
    // its own leaves it to its parent.
    QContextMenuEvent request(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                              middle, widget.mapToGlobal(middle));
    QApplication::sendEvent(&widget, &request);
    ProcessEventsFor(20);
    // The active popup is taken from the application, so a menu opened by a parent widget counts
    // as well.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    std::vector<std::string> captions;
    if (menu == nullptr) return captions;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        captions.push_back(action->text().toStdString());
        if (!pick.empty() && action->text().toStdString() == pick) chosen = action;
    }
    if (chosen != nullptr) {
        // As the user chooses it: the menu closes, then the action runs.
        menu->setActiveAction(chosen);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    } else {
        menu->close();
    }
    ProcessEventsFor(20);
    return captions;
}

std::string SystemClipboardText() {
    return QGuiApplication::clipboard()->text().toStdString();
}

std::string SystemLineEnd() {
    return "\n";
}

// Only an application-wide override cursor counts; a cursor set on a single widget is not seen.
bool SystemShowsBusyPointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

namespace {

Qt::Key QtKeyOf(std::uint16_t key) {
    // Letters and digits have the same codes as the Qt keys, and F-keys keep their offset, so
    // vkF1+2 maps to Key_F3. Any other key throws invalid_argument.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<Qt::Key>(key);
    if (key >= vkF1 && key <= vkF12) return static_cast<Qt::Key>(Qt::Key_F1 + key - vkF1);
    switch (key) {
        case vkBack:
            return Qt::Key_Backspace;
        case vkTab:
            return Qt::Key_Tab;
        case vkReturn:
            return Qt::Key_Return;
        case vkEscape:
            return Qt::Key_Escape;
        case vkSpace:
            return Qt::Key_Space;
        case vkPrior:
            return Qt::Key_PageUp;
        case vkNext:
            return Qt::Key_PageDown;
        case vkEnd:
            return Qt::Key_End;
        case vkHome:
            return Qt::Key_Home;
        case vkLeft:
            return Qt::Key_Left;
        case vkUp:
            return Qt::Key_Up;
        case vkRight:
            return Qt::Key_Right;
        case vkDown:
            return Qt::Key_Down;
        case vkDelete:
            return Qt::Key_Delete;
        default:
            throw std::invalid_argument("PressKey: no Qt key for " + std::to_string(key));
    }
}

// Activating the top-level window lets QTest's events reach it as they would reach the window the
// user works in.
QWidget& ShownWindowOf(const TControl& control) {
    QWidget& window = *WidgetOf(control).window();
    window.activateWindow();
    return window;
}

}  // namespace

// x and y are in the widget's own coordinates.
void SendMouseInput(const TControl& control, MouseInput input, int x, int y) {
    QWidget& widget = WidgetOf(control);
    ShownWindowOf(control);
    const QPoint at(x, y);
    // Through the window system's queue, as the pointer's own events come:
    // the widget under the pointer, or the one the held button keeps.
    switch (input) {
        case MouseInput::Move:
            QTest::mouseMove(&widget, at);
            break;
        case MouseInput::LeftDown:
            QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
            break;
        case MouseInput::LeftUp:
            QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
            break;
        case MouseInput::WheelAway:
        case MouseInput::WheelToward: {
            // One wheel notch is 120, positive when turned away from the user.
            const int delta = input == MouseInput::WheelAway ? 120 : -120;
            QWheelEvent wheel(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(&widget, &wheel);
            break;
        }
    }
    ProcessEventsFor(10);
}

void MovePointerAway() {
    // A point off the screen, so no widget lies under the pointer any more.
    QCursor::setPos(-100, -100);
    ProcessEventsFor(10);
}

void PressKey(TForm& form, std::uint16_t key, unsigned shift) {
    // The keys go to the form's window, as they would once the user clicked it.
    form.BringToFront();
    ProcessEventsFor(10);
    // Uses the focused widget if there is one, else the active window; with neither, it throws.
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) target = QApplication::activeWindow();
    if (target == nullptr) throw std::runtime_error("PressKey: no window has the focus");
    Qt::KeyboardModifiers modifiers;
    if ((shift & ssCtrl) != 0) modifiers |= Qt::ControlModifier;
    if ((shift & ssAlt) != 0) modifiers |= Qt::AltModifier;
    if ((shift & ssShift) != 0) modifiers |= Qt::ShiftModifier;
    // As the keyboard's: shortcuts first, then the focused widget.
    QTest::keyClick(target, QtKeyOf(key), modifiers);
    ProcessEventsFor(10);
}

// row indexes the top-level items, and a row that is out of range throws.
void ActivateListRow(const TListView& list, int row, bool keyboard) {
    auto& tree = static_cast<QTreeWidget&>(WidgetOf(list));
    ShownWindowOf(list);
    QTreeWidgetItem* item = tree.topLevelItem(row);
    if (item == nullptr) throw std::runtime_error("ActivateListRow: no row " + std::to_string(row));
    if (keyboard) {
        tree.setFocus();
        tree.setCurrentItem(item);
        QTest::keyClick(&tree, Qt::Key_Return);
    } else {
        // The rows lie in the list's viewport, which takes the clicks: a
        // click, then the second press that the system reports as a double-click.
        const QPoint at = tree.visualItemRect(item).center();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    ProcessEventsFor(10);
}

void ClickListHeader(const TListView& list, int column) {
    auto& tree = static_cast<QTreeWidget&>(WidgetOf(list));
    ShownWindowOf(list);
    QHeaderView& header = *tree.header();
    // For column 2 at left 100 and width 80, the click goes to x 140. The column is refused when
    // its left edge is negative or its centre lies outside the header.
    const int left = header.sectionViewportPosition(column);
    const int width = header.sectionSize(column);
    if (column < 0 || column >= header.count() || left < 0 || left + width / 2 >= header.width())
        throw std::runtime_error("ClickListHeader: column " + std::to_string(column) +
                                 " not shown");
    QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(left + width / 2, header.height() / 2));
    ProcessEventsFor(10);
}

void PressF2OnListRow(const TListView& list, int row) {
    auto& tree = static_cast<QTreeWidget&>(WidgetOf(list));
    ShownWindowOf(list);
    QTreeWidgetItem* item = tree.topLevelItem(row);
    if (item == nullptr)
        throw std::runtime_error("PressF2OnListRow: no row " + std::to_string(row));
    tree.setFocus();
    tree.setCurrentItem(item);
    QTest::keyClick(&tree, Qt::Key_F2);
    ProcessEventsFor(10);
}

namespace {
// The in-place editor is a visible QLineEdit under the viewport; the first visible one found is
// used.
QLineEdit* ListEditorOf(const TListView& list) {
    auto& tree = static_cast<QTreeWidget&>(WidgetOf(list));
    for (QLineEdit* editor : tree.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return nullptr;
}
}  // namespace

bool ListEditorOpen(const TListView& list) {
    return ListEditorOf(list) != nullptr;
}

// Replaces the editor's whole text. Return then commits it and Escape cancels it; if no editor is
// open, it throws.
void TypeInListEditor(const TListView& list, const std::string& text, bool enter) {
    QLineEdit* editor = ListEditorOf(list);
    if (editor == nullptr) throw std::runtime_error("TypeInListEditor: no editor open");
    // As typed, umlauts too (QTest's key clicks know ASCII only).
    editor->selectAll();
    editor->insert(QString::fromStdString(text));
    QTest::keyClick(editor, enter ? Qt::Key_Return : Qt::Key_Escape);
    ProcessEventsFor(10);
}

// The control is ignored: this reports whatever tooltip is showing, anywhere.
std::string ShownHintOf(const TControl& control) {
    (void)control;
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

namespace {
// Packs each pixel row by row from the top left, with red in the low byte, green next and blue
// above, and the top byte zero. Pure red (255,0,0) becomes 0x000000FF; alpha is dropped by the
// RGB32 conversion.
Image ImageOf(const QImage& picture) {
    const QImage file = picture.convertToFormat(QImage::Format_RGB32);
    Image image;
    image.width = file.width();
    image.height = file.height();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const QRgb rgb = file.pixel(x, y);
            image.pixels.push_back(static_cast<std::uint32_t>(qRed(rgb)) |
                                   (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
                                   (static_cast<std::uint32_t>(qBlue(rgb)) << 16));
        }
    return image;
}
}  // namespace

Image ReadImageFile(const std::string& path) {
    const QImage file(QString::fromStdString(path));
    // Thrown for a missing file or a format Qt cannot decode.
    if (file.isNull()) throw std::runtime_error("Qt cannot read " + path);
    return ImageOf(file);
}

Image GrabControl(const TControl& control) {
    // The widget paints itself into the picture, as into the window.
    return ImageOf(WidgetOf(control).grab().toImage());
}

struct ToolkitApplication::Native {
    std::unique_ptr<QApplication> application;
};

ToolkitApplication::ToolkitApplication(int& argc, char** argv)
    : native_(std::make_unique<Native>()) {
    // No display: the window classes draw into memory.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // argc is passed by reference because QApplication keeps referring to it, so it must outlive
    // this object.
    native_->application = std::make_unique<QApplication>(argc, argv);
}

ToolkitApplication::~ToolkitApplication() = default;

void PumpMessagesFor(int ms) {
    ProcessEventsFor(ms);
}

// done is checked before each pump, so true comes back at once, without pumping, if done already
// holds. A limit of 0 still allows one check.
bool PumpMessagesUntil(const std::function<bool()>& done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace harness
