// The lamps' colours, alike in the main window and in the overview's rows.
#pragma once

#include "vcl.h"

inline constexpr TColor kLampGreen = clLime;  // reached
inline constexpr TColor kLampRed = clRed;     // failed
inline constexpr TColor kLampOff = clSilver;  // not measured
