// The controller's query protocol, as the check and the simulator both speak
// it: one query byte to a UDP port, answered by a reply of at least a few
// bytes that begins with a marker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace controller_protocol {

inline constexpr std::uint16_t kPort = 11080;
inline constexpr std::uint8_t kQuery = 0xF5;
inline constexpr std::uint8_t kReplyMarker = '!';
inline constexpr int kMinimumReplyLength = 5;
// What the check reads of a reply; a longer one is a failed receive.
inline constexpr std::size_t kBufferSize = 2048;
// How long the check waits for the reply.
inline constexpr int kWaitMs = 1000;

}  // namespace controller_protocol
