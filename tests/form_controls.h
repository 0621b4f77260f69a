// The controls of the main window by the names the expected layout gives
// them (expected_layout.h), for the suites that reach them through the
// window classes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "Unit1.h"

namespace expected_layout {

// Each name maps to the member it means here, not to the name the window
// gives its control: a test that compares the two catches a control made
// under the wrong name.
inline TControl& ControlOf(TForm1& f, std::string_view name) {
    const std::pair<std::string_view, TControl*> controls[] = {
        {"Label6", &f.Label6},   {"Label1", &f.Label1},   {"Edit1", &f.Edit1},
        {"Label7", &f.Label7},   {"Label10", &f.Label10}, {"ALed6", &f.ALed6},
        {"Label12", &f.Label12}, {"Label11", &f.Label11}, {"Label2", &f.Label2},
        {"ALed1", &f.ALed1},     {"Label3", &f.Label3},   {"ALed2", &f.ALed2},
        {"Label4", &f.Label4},   {"ALed3", &f.ALed3},     {"Label9", &f.Label9},
        {"Label5", &f.Label5},   {"ALed4", &f.ALed4},     {"Label8", &f.Label8},
        {"ALed5", &f.ALed5},     {"Button1", &f.Button1},
    };
    for (const auto& [controlName, control] : controls)
        if (controlName == name) return *control;
    throw std::out_of_range("TForm1 has no control named " + std::string(name));
}

}  // namespace expected_layout
