// The verdict on what the controller answered: no window, no sockets, so
// every system and the fuzz targets share it.
#pragma once

#include <cstdint>

inline constexpr int kControllerReplyMinimum = 5;  // bytes, the marker included

// At least five bytes beginning with "!".
bool IsControllerReply(const std::uint8_t* buffer, int length);
