// The main window as the tests expect it, in pixels at 96 dots per inch:
// its caption and client size, and each control's place and first text.
// Kept apart from the window's own values (app/Unit1.cpp) on purpose: the
// tests of every system hold the window against this one table.
#pragma once

#include <array>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace expected_layout {

inline constexpr std::string_view kCaption = "Linkwarter";
inline constexpr int kClientWidth = 241;
inline constexpr int kClientHeight = 321;

enum class Kind { Label, Edit, Lamp, Button };

struct Control {
    std::string_view name;
    Kind kind;
    int left, top, width, height;
    // The caption of a label or the button, the text of the address box; a
    // lamp has none.
    std::string_view text;
};

inline std::ostream& operator<<(std::ostream& out, const Control& control) {
    return out << control.name;
}

// In the order the window is read from top to bottom.
inline constexpr std::array<Control, 20> kControls = {{
    {"Label6", Kind::Label, 8, 8, 221, 13, "Teste Verbindung zu einem Netzwerk Baustein"},
    {"Label1", Kind::Label, 16, 36, 51, 13, "IP Adresse"},
    {"Edit1", Kind::Edit, 80, 32, 121, 21, ""},
    {"Label7", Kind::Label, 64, 64, 112, 13, "IP Eingabe ungültig"},
    {"Label10", Kind::Label, 16, 96, 57, 13, "Schnittstelle"},
    {"ALed6", Kind::Lamp, 144, 96, 22, 14, ""},
    {"Label12", Kind::Label, 24, 112, 45, 13, "127.0.0.1"},
    {"Label11", Kind::Label, 64, 128, 156, 13, "Paketweiterleitung evtl. unsicher!"},
    {"Label2", Kind::Label, 16, 152, 80, 13, "Windows Treiber"},
    {"ALed1", Kind::Lamp, 144, 152, 22, 14, ""},
    {"Label3", Kind::Label, 16, 176, 119, 13, "Netzwerk angeschlossen"},
    {"ALed2", Kind::Lamp, 144, 176, 22, 14, ""},
    {"Label4", Kind::Label, 16, 200, 90, 13, "Internet verbunden"},
    {"ALed3", Kind::Lamp, 144, 200, 22, 14, ""},
    {"Label9", Kind::Label, 176, 200, 43, 13, "(optional)"},
    {"Label5", Kind::Label, 16, 224, 69, 13, "Netzwerk Ping"},
    {"ALed4", Kind::Lamp, 144, 224, 22, 14, ""},
    {"Label8", Kind::Label, 16, 248, 88, 13, "Corvanta Controller"},
    {"ALed5", Kind::Lamp, 144, 248, 22, 14, ""},
    {"Button1", Kind::Button, 8, 280, 225, 33, "Starten"},
}};

// The entry of the control so named; a name the table lacks does not compile
// where the call is evaluated at compile time.
constexpr const Control& Named(std::string_view name) {
    for (const Control& control : kControls)
        if (control.name == name) return control;
    throw std::out_of_range("the expected layout has no such control");
}

}  // namespace expected_layout
