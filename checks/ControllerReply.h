// The verdict on what the controller answered: no window, no sockets, so
// every system and the fuzz targets share it.
#pragma once

#include <cstdint>

#include "ControllerProtocol.h"

// Bytes, the marker included.
inline constexpr int kControllerReplyMinimum = controller_protocol::kMinimumReplyLength;

// At least five bytes beginning with "!".
bool IsControllerReply(const std::uint8_t* buffer, int length);
