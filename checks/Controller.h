// The query to the device's controller service and its verdict lamp.
#pragma once

#include <string>

#include "ControllerQuery.h"
#include "Finding.h"
#include "IdUDPClient.h"
#include "vcl.h"

// Shows a controller verdict on its lamp: green for Passed, red for Failed,
// and otherwise the lamp as it is (off).
void ShowControllerVerdict(TALed& led, Verdict verdict);

// Sends the query to address at the client's port and shows the verdict on
// led: green for a reply, off for none or another, red when the send or the
// receive fails. The client must be active. finding receives what the
// exchange saw. The window always waits kControllerWaitMs; a shorter wait
// lets a soak test run many silent queries.
void QueryController(TIdUDPClient& client, TALed& led, const std::string& address, Finding& finding,
                     int waitMs = kControllerWaitMs);
void QueryController(TIdUDPClient& client, TALed& led, const std::string& address,
                     int waitMs = kControllerWaitMs);
