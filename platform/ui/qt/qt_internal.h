// What the Qt backend's files share: the native parts of controls and
// forms, and conversions. Internal to platform/ui/qt.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "vcl.h"

struct TControl::Native {
    std::unique_ptr<QWidget> widget;
};

struct TForm::Native {
    std::unique_ptr<QWidget> window;

    // The window's events for the form (a nested class may reach its
    // private parts).
    static void Closing(TForm& form) { form.HandleClose(); }
    static void Resized(TForm& form) {
        TApplication::Dispatch([&form] {
            if (form.OnResize) form.OnResize();
        });
    }
};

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

namespace qtui {

inline QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// A system colour from the application's palette, so a dark scheme is
// followed.
inline QColor ToQColor(TColor c) {
    c = ColorToRGB(c);
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// "MS Sans Serif" 8 pt is not on Linux. Liberation Sans at the same 11-pixel
// character height, 8 % narrower, keeps every text inside the place the
// layout gives it (at full width the heading needs 227 of its 221 pixels).
inline QFont WindowFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setStretch(92);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

inline QWidget& Parent(TForm& form) {
    return *form.NativeForm().window;
}

template <class W>
W& As(const TControl& control) {
    return static_cast<W&>(*control.NativeControl().widget);
}

// The widget as the control's native part, named after the control, at
// its place on the form.
TControl::NativePtr Place(std::unique_ptr<QWidget> widget, const std::string& name, TRect bounds);

// The icon the program named at start-up; none before it did.
QIcon ProgramIcon();

// Qt's key for a virtual-key code, and back; 0 where there is none.
int ToQtKey(TKey key);
TKey FromQtKey(int key);
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers);

}  // namespace qtui
