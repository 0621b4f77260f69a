// Tooltips, accessible texts, the context menu, the clipboard and the busy
// pointer.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::ToQString;

// ---- Tooltips, accessible texts, context menu, clipboard -------------------

void backend::ApplyToolTip(TControl::Native& control, const std::string& text) {
    control.widget->setToolTip(ToQString(text));
}

void backend::ApplyAccessibleText(TControl::Native& control, const std::string& name,
                                  const std::string& description) {
    // Each change is an event for assistive technology: send only real ones.
    QWidget& widget = *control.widget;
    if (const QString text = ToQString(name); widget.accessibleName() != text)
        widget.setAccessibleName(text);
    if (const QString text = ToQString(description); widget.accessibleDescription() != text)
        widget.setAccessibleDescription(text);
}

void backend::ApplyPopupMenu(TForm& form, TPopupMenu* menu) {
    // Controls without a menu of their own pass the request to the form;
    // the address box keeps its standard menu.
    QWidget& window = *form.NativeForm().window;
    QObject::disconnect(&window, &QWidget::customContextMenuRequested, nullptr, nullptr);
    window.setContextMenuPolicy(menu != nullptr ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    if (menu == nullptr) return;
    QObject::connect(
        &window, &QWidget::customContextMenuRequested, &window,
        [&window, menu](const QPoint& where) {
            // Built afresh each time, so items always match the menu.
            auto* popup = new QMenu(&window);
            popup->setObjectName(QStringLiteral("LinkwartContextMenu"));
            popup->setAttribute(Qt::WA_DeleteOnClose);
            const auto& items = menu->Items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                QAction* action = popup->addAction(ToQString(TPopupMenu::ShownText(items[i])));
                QObject::connect(action, &QAction::triggered, popup, [menu, i] { menu->Click(i); });
            }
            popup->popup(window.mapToGlobal(where));
        });
}

void backend::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(ToQString(text));
}

std::string backend::ClipboardText() {
    return QGuiApplication::clipboard()->text().toStdString();
}

void backend::ShowBusyPointer(bool busy) {
    // Qt applies an override cursor to its windows at once.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}
