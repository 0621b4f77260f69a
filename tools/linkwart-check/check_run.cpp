#include "check_run.h"

#include <chrono>
#include <exception>

#include "IdUDPClient.h"
#include "RunReport.h"
#include "TestRun.h"

namespace check {

AddressRun RunAddress(const std::string& address, const RunHeader& header, int controllerPort) {
    AddressRun run;
    using Clock = std::chrono::steady_clock;
    // Where the record holds no round trip of the echo, the time the check
    // took stands in: it starts as the one before it ends.
    Clock::time_point echoStarted;
    std::optional<double> echoTook;
    const auto finished = [&](RunCheck check) {
        if (check == RunCheck::Internet) echoStarted = Clock::now();
        if (check == RunCheck::Ping)
            echoTook =
                std::chrono::duration<double, std::milli>(Clock::now() - echoStarted).count();
    };
    try {
        TIdUDPClient client;
        client.SetPort(controllerPort);
        RunChecks(run.record, client, address, finished);
    } catch (const std::exception& error) {
        // Activating the client failed ("Cannot allocate socket."): the
        // window shows it in a message box and stops, and so does this run.
        run.failure = error.what();
    }
    if (run.record[RunCheck::Ping].verdict == Verdict::Passed)
        run.echoRoundTripMs = run.record.echo.roundTripMs ? run.record.echo.roundTripMs : echoTook;
    run.report = BuildReport(run.record, {header.program, header.time, header.computer});
    return run;
}

Lamp LampOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Passed:
            return Lamp::Green;
        case Verdict::Failed:
            return Lamp::Red;
        default:
            return Lamp::Off;
    }
}

const char* LampName(Lamp lamp) {
    switch (lamp) {
        case Lamp::Green:
            return "green";
        case Lamp::Red:
            return "red";
        default:
            return "off";
    }
}

const char* KeyName(RunCheck check) {
    switch (check) {
        case RunCheck::Winsock:
            return "winsock";
        case RunCheck::Network:
            return "network";
        case RunCheck::Internet:
            return "internet";
        case RunCheck::Ping:
            return "echo";
        case RunCheck::Controller:
            return "controller";
    }
    return "";
}

}  // namespace check
