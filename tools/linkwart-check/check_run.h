// One address checked as the window checks it: the window's run record,
// filled by the same run without a window.
#pragma once

#include <optional>
#include <string>

#include "ControllerProtocol.h"
#include "RunRecord.h"

namespace check {

struct AddressRun {
    RunRecord record;
    std::string failure;  // why the run could not go on (no socket); empty when it ran
    std::string report;   // the text of "Bericht kopieren"
};

// Who wrote the reports: the program's name and version, the run's start
// and this computer's name, set once before the runs.
struct RunHeader {
    std::string program;
    std::string time;
    std::string computer;
};

// Runs every check for one address, as one press of "Starten" does. Safe to
// call from several threads at once: each call has its own record and
// sockets. The query goes to the controller's port, as the window's does; a
// test gives the port of a simulator of its own.
AddressRun RunAddress(const std::string& address, const RunHeader& header,
                      int controllerPort = controller_protocol::kPort);

// The echo's round trip when the device itself answered it; nothing after a
// router's message or none.
std::optional<double> DeviceEchoRoundTripMs(const RunRecord& record);

}  // namespace check
