// Where the layout puts each control of the main window, in pixels at 96
// dots per inch.
#pragma once

#include <functional>
#include <vector>

#include "Unit1.h"

namespace layout {

// One row of the layout: the control's name as the form knows it, a way to reach that control on a
// given form, and its place. The four numbers of bounds read as left, top, width and height, not
// right and bottom: Label1's {16, 36, 51, 13} has a fourth number far below its top.
struct Place {
    const char* name;
    // A function rather than a member pointer, so one table serves every TForm1 a test makes; the
    // reference it returns lives as long as the form passed in.
    std::function<TControl&(TForm1&)> control;
    TRect bounds;
};

// Rows run top to bottom on the window. Every lamp (ALedN) sits at left 144 and is 22 x 14, and
// every label is 13 high. Button1 ends lowest, at 280 + 33 = 313.
inline const std::vector<Place>& Layout() {
    static const std::vector<Place> places = {
        {"Label6", [](TForm1& f) -> TControl& { return f.Label6; }, {8, 8, 221, 13}},
        {"Label1", [](TForm1& f) -> TControl& { return f.Label1; }, {16, 36, 51, 13}},
        {"Edit1", [](TForm1& f) -> TControl& { return f.Edit1; }, {80, 32, 121, 21}},
        {"Label7", [](TForm1& f) -> TControl& { return f.Label7; }, {64, 64, 112, 13}},
        {"Label10", [](TForm1& f) -> TControl& { return f.Label10; }, {16, 96, 57, 13}},
        {"ALed6", [](TForm1& f) -> TControl& { return f.ALed6; }, {144, 96, 22, 14}},
        {"Label12", [](TForm1& f) -> TControl& { return f.Label12; }, {24, 112, 45, 13}},
        {"Label11", [](TForm1& f) -> TControl& { return f.Label11; }, {64, 128, 156, 13}},
        {"Label2", [](TForm1& f) -> TControl& { return f.Label2; }, {16, 152, 80, 13}},
        {"ALed1", [](TForm1& f) -> TControl& { return f.ALed1; }, {144, 152, 22, 14}},
        {"Label3", [](TForm1& f) -> TControl& { return f.Label3; }, {16, 176, 119, 13}},
        {"ALed2", [](TForm1& f) -> TControl& { return f.ALed2; }, {144, 176, 22, 14}},
        {"Label4", [](TForm1& f) -> TControl& { return f.Label4; }, {16, 200, 90, 13}},
        {"ALed3", [](TForm1& f) -> TControl& { return f.ALed3; }, {144, 200, 22, 14}},
        {"Label9", [](TForm1& f) -> TControl& { return f.Label9; }, {176, 200, 43, 13}},
        {"Label5", [](TForm1& f) -> TControl& { return f.Label5; }, {16, 224, 69, 13}},
        {"ALed4", [](TForm1& f) -> TControl& { return f.ALed4; }, {144, 224, 22, 14}},
        {"Label8", [](TForm1& f) -> TControl& { return f.Label8; }, {16, 248, 88, 13}},
        {"ALed5", [](TForm1& f) -> TControl& { return f.ALed5; }, {144, 248, 22, 14}},
        {"Button1", [](TForm1& f) -> TControl& { return f.Button1; }, {8, 280, 225, 33}},
    };
    // The vector is a function-local static, built on the first call and kept until the program
    // ends, so callers may hold the reference.
    return places;
}

}  // namespace layout
