// The controls every window is made of (labels, the edit box, the push
// button) as Qt's own widgets.
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::As;
using qtui::Parent;
using qtui::Place;
using qtui::ToQColor;
using qtui::ToQString;

TControl::NativePtr qtui::Place(std::unique_ptr<QWidget> widget, const std::string& name,
                                TRect bounds) {
    widget->setObjectName(ToQString(name));
    widget->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    widget->show();
    // The widget is named, given its geometry in the form's coordinates and shown before its
    // ownership passes to the Native that the control keeps.
    return TControl::NativePtr(new TControl::Native{std::move(widget)});
}

// ---- TControl ---------------------------------------------------------------

TControl::~TControl() = default;

void TControl::NativeDeleter::operator()(Native* native) const {
    // This is defined here, where Native is a complete type, so other code can hold a NativePtr
    // without knowing Qt types.
    delete native;
}

bool TControl::Visible() const {
    // isHidden reports the widget's own flag, so a control counts as visible even while its form
    // is not yet shown.
    return !native_->widget->isHidden();
}

void TControl::SetVisible(bool visible) {
    native_->widget->setVisible(visible);
}

bool TControl::Enabled() const {
    return native_->widget->isEnabled();
}

void TControl::SetEnabled(bool enabled) {
    native_->widget->setEnabled(enabled);
}

TRect TControl::BoundsRect() const {
    // Qt geometry is relative to the parent form, the same frame that SetBounds and Place use.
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
    // The label is resized to the new text's width and keeps its height, so a longer caption is
    // not clipped.
    label.resize(TextWidth(), label.height());
}

void TLabel::SetFontStyle(TFontStyle style) {
    fontStyle_ = style;
    QLabel& label = As<QLabel>(*this);
    QFont font = label.font();
    // Only bold or normal is applied to the widget; fontStyle_ keeps the style that was asked for.
    font.setBold(style == TFontStyle::Bold);
    label.setFont(font);
}

void TLabel::SetFontColor(TColor color) {
    fontColor_ = color;
    QLabel& label = As<QLabel>(*this);
    QPalette palette = label.palette();
    // WindowText is the palette role QLabel draws its text with.
    palette.setColor(QPalette::WindowText, ToQColor(color));
    label.setPalette(palette);
}

int TLabel::TextWidth() const {
    const QLabel& label = As<QLabel>(*this);
    // This is the pixel width of the current text in the label's own font, so it follows
    // SetFontStyle.
    return QFontMetrics(label.font()).horizontalAdvance(label.text());
}

// ---- TEdit ------------------------------------------------------------------

TEdit::TEdit(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QLineEdit>(&Parent(owner)), name, bounds)) {
    QLineEdit& edit = As<QLineEdit>(*this);
    // textChanged fires both for typing and for setText, so SetText runs OnChange as well.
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
    // Neither default nor auto-default, so no press of Enter in the window can trigger this
    // button.
    button.setDefault(false);
    // click() emits clicked as well, so Click() runs OnClick through the same Dispatch path as a
    // mouse click.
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
    // This is true if either flag is set; after the constructor, both are false.
    return button.isDefault() || button.autoDefault();
}

void TButton::Click() {
    // Qt's click() does nothing on a disabled button, so OnClick then stays quiet too.
    As<QPushButton>(*this).click();
}

// ---- TCheckBox --------------------------------------------------------------

TCheckBox::TCheckBox(TForm& owner, std::string name, TRect bounds, const std::string& caption,
                     int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<QCheckBox>(ToQString(caption), &Parent(owner)), name,
                           bounds)) {
    // clicked comes from the user (and click()), never from setChecked.
    QObject::connect(&As<QCheckBox>(*this), &QCheckBox::clicked, [this] {
        // The handler is looked up when the click arrives, so OnClick can be assigned after
        // construction.
        TApplication::Dispatch([this] {
            if (OnClick) OnClick();
        });
    });
}

std::string TCheckBox::Caption() const {
    return As<QCheckBox>(*this).text().toStdString();
}

bool TCheckBox::Checked() const {
    return As<QCheckBox>(*this).isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    // This changes only the box's state. Read the result back through Checked; no handler runs.
    As<QCheckBox>(*this).setChecked(checked);
}
