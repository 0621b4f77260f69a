#include "check_run.h"

#include <exception>

#include "IdUDPClient.h"
#include "RunReport.h"
#include "TestRun.h"

namespace check {

AddressRun RunAddress(const std::string& address, const RunHeader& header, int controllerPort) {
    AddressRun run;
    try {
        TIdUDPClient client;
        client.SetPort(controllerPort);
        RunChecks(run.record, client, address);
    } catch (const std::exception& error) {
        // Activating the client failed ("Cannot allocate socket."): the
        // window shows it in a message box and stops, and so does this run.
        run.failure = error.what();
    }
    run.report = BuildReport(run.record, {header.program, header.time, header.computer});
    return run;
}

std::optional<double> DeviceEchoRoundTripMs(const RunRecord& record) {
    if (record[RunCheck::Ping].verdict != Verdict::Passed) return std::nullopt;
    return record.echo.roundTripMs;
}

}  // namespace check
