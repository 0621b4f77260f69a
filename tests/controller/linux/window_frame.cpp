// A top-level window's frame as Qt delivers what the user does with it.
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

#include <stdexcept>

#include "harness.h"
#include "vcl.h"

namespace harness {

namespace {

// The form's window: the one top-level widget with its caption.
QWidget& WindowOf(const TForm& form) {
    QWidget* found = nullptr;
    const QString caption = QString::fromStdString(form.Caption());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow() || widget->windowTitle() != caption) continue;
        if (found != nullptr) throw std::runtime_error("two windows titled " + form.Caption());
        found = widget;
    }
    if (found == nullptr) throw std::runtime_error("no window titled " + form.Caption());
    return *found;
}

}  // namespace

void PressCloseButton(TForm& form) {
    // What the window system's close request becomes: a close event to the
    // window, which hands it to its widget.
    QWidget& widget = WindowOf(form);
    QWindow* window = widget.windowHandle();
    if (window == nullptr) throw std::runtime_error("the window is not shown: " + form.Caption());
    QCloseEvent close;
    QApplication::sendEvent(window, &close);
}

void ResizeClientArea(TForm& form, int width, int height) {
    WindowOf(form).resize(width, height);
}

void SetWindowStateOf(TForm& form, WindowState state) {
    QWidget& widget = WindowOf(form);
    switch (state) {
        case WindowState::Normal:
            widget.showNormal();
            break;
        case WindowState::Minimized:
            widget.showMinimized();
            break;
        case WindowState::Maximized:
            widget.showMaximized();
            break;
    }
}

WindowState WindowStateOf(const TForm& form) {
    const QWidget& widget = WindowOf(form);
    if (widget.isMinimized()) return WindowState::Minimized;
    if (widget.isMaximized()) return WindowState::Maximized;
    return WindowState::Normal;
}

bool IsActiveWindow(const TForm& form) {
    return QApplication::activeWindow() == &WindowOf(form);
}

}  // namespace harness
