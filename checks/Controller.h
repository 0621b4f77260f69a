// The query to the device's controller service and its verdict lamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ControllerProtocol.h"
#include "ControllerReply.h"
#include "Finding.h"
#include "IdUDPClient.h"
#include "vcl.h"

inline constexpr int kControllerPort = controller_protocol::kPort;
inline constexpr std::uint8_t kControllerQuery = controller_protocol::kQuery;
inline constexpr std::size_t kControllerBufferSize = controller_protocol::kBufferSize;
inline constexpr int kControllerWaitMs = controller_protocol::kWaitMs;

// Sends the query to address at the client's port and shows the verdict on
// led: green for a reply, off for none or another, red when the send or the
// receive fails. The client must be active. finding receives what the
// exchange saw. The window always waits kControllerWaitMs; a shorter wait
// lets a soak test run many silent queries.
void QueryController(TIdUDPClient& client, TALed& led, const std::string& address, Finding& finding,
                     int waitMs = kControllerWaitMs);
void QueryController(TIdUDPClient& client, TALed& led, const std::string& address,
                     int waitMs = kControllerWaitMs);
