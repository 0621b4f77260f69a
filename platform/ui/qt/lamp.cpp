// The lamps, drawn by their own widget.
#include "backend.h"
#include "lamp_widget.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::Parent;
using qtui::Place;
using qtui::ToQColor;

// ---- Lamp -------------------------------------------------------------------

TControl::NativePtr backend::CreateLamp(TForm& owner, const std::string& name, TRect bounds) {
    return Place(std::make_unique<LampWidget>(&Parent(owner)), name, bounds);
}

void backend::PaintLampNow(TControl::Native& lamp, TColor color) {
    auto& widget = static_cast<LampWidget&>(*lamp.widget);
    widget.SetColor(ToQColor(color));
    // repaint(), not update(): the run keeps the loop busy, the lamp must show now.
    widget.repaint();
}
