#include "check_run.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <utility>

#include "Controller.h"
#include "ControllerReply.h"
#include "IPHelper.h"
#include "IdUDPClient.h"
#include "InterfaceLine.h"
#include "NetChecks.h"
#include "Report.h"
#include "os.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kEchoWaitMs = 1000;
constexpr int kInterfaceThreshold = 3;

double Milliseconds(Clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::string VerdictOf(Lamp lamp, bool checked) {
    const LampState state{lamp != Lamp::Off, lamp == Lamp::Red ? clRed : clLime, false};
    return VerdictWords(state, checked);
}

// The controller exchange as the window makes it, without a lamp.
Lamp QueryControllerOf(TIdUDPClient& client, const std::string& address, Finding& finding,
                       std::optional<double>& roundTrip) {
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    buffer[0] = kControllerQuery;
    finding = {};
    bool failed = false;
    const auto fail = [&](const char* what, const std::exception& error) {
        failed = true;
        if (finding.Text.empty()) finding.Text = what;
        finding.Facts.push_back(error.what());
    };
    const auto started = Clock::now();
    try {
        client.SendBuffer(address, kControllerPort, buffer.data(), 1);
    } catch (const std::exception& error) {
        fail("Senden der Anfrage fehlgeschlagen.", error);
    }
    int length = 0;
    try {
        length = client.ReceiveBuffer(buffer.data(), buffer.size(), kControllerWaitMs);
    } catch (const std::exception& error) {
        fail("Empfang fehlgeschlagen.", error);
    }
    const auto elapsed = Clock::now() - started;
    if (failed) return Lamp::Red;
    if (length == 0) {
        finding.Text = "Keine Antwort innerhalb von " + std::to_string(kControllerWaitMs) + " ms.";
        return Lamp::Off;
    }
    const bool accepted = IsControllerReply(buffer.data(), length);
    finding.Text = (accepted ? "Antwort mit " : "Keine Controller-Antwort: ") +
                   std::to_string(length) + " Bytes nach " + MillisecondsText(elapsed) + ".";
    finding.Facts.push_back("Bytes: " + HexBytes(buffer.data(), static_cast<std::size_t>(length)));
    if (accepted) roundTrip = Milliseconds(elapsed);
    return accepted ? Lamp::Green : Lamp::Off;
}

InterfaceResult ScanInterfaces() {
    TStringList lines;
    ListIpAddrTable(&lines);
    InterfaceResult result;
    result.several = lines.Count() >= kInterfaceThreshold;
    result.caption = result.several ? "Mehrfachschnittstellen" : "Schnittstelle";
    if (result.several) result.warning = "Paketweiterleitung evtl. unsicher!";
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string address = AddressOfTableLine(lines[i]);
        if (!address.empty()) result.addresses.push_back(address);
    }
    result.finding = InterfacesFinding(lines);
    return result;
}

std::string ReportOf(const AddressRun& run) {
    ReportContent content;
    content.program = "Linkwart " PROGRAM_VERSION;
    content.time = LocalTimeText(std::time(nullptr));
    content.computer = os::ComputerName();
    content.address = run.address;
    content.runSinceEdit = true;
    content.addressProblem = run.addressProblem;
    for (const CheckResult& check : run.checks) {
        std::string label = check.label;
        if (check.key == CheckKey::Internet) label += " (optional)";
        content.checks.push_back({label, check.verdict, check.finding});
    }
    content.interfacesScanned = true;
    content.interfaceCaption = run.interfaces.caption;
    std::string addresses;
    for (const std::string& address : run.interfaces.addresses)
        addresses += (addresses.empty() ? "" : "+") + address;
    content.addresses = addresses.empty() ? "127.0.0.1" : addresses;
    content.interfaces = run.interfaces.finding;
    content.warning = run.interfaces.warning;
    return BuildReport(content);
}

}  // namespace

std::string KeyName(CheckKey key) {
    switch (key) {
        case CheckKey::Winsock:
            return "winsock";
        case CheckKey::Network:
            return "network";
        case CheckKey::Internet:
            return "internet";
        case CheckKey::Echo:
            return "echo";
        case CheckKey::Controller:
            return "controller";
    }
    return "unknown";
}

std::string LampName(Lamp lamp) {
    switch (lamp) {
        case Lamp::Off:
            return "off";
        case Lamp::Green:
            return "green";
        case Lamp::Red:
            return "red";
    }
    return "off";
}

AddressRun RunAddress(const std::string& address) {
    AddressRun run;
    run.address = address;
    run.interfaces = ScanInterfaces();
    const std::pair<CheckKey, const char*> lamps[] = {
        {CheckKey::Winsock, "Windows Treiber"},
        {CheckKey::Network, "Netzwerk angeschlossen"},
        {CheckKey::Internet, "Internet verbunden"},
        {CheckKey::Echo, "Netzwerk Ping"},
        {CheckKey::Controller, "Corvanta Controller"}};
    for (const auto& [key, label] : lamps) {
        CheckResult check;
        check.key = key;
        check.label = label;
        run.checks.push_back(check);
    }
    for (CheckResult& check : run.checks) check.finding = NotCheckedFinding();

    const auto finish = [&run] {
        for (CheckResult& check : run.checks) check.verdict = VerdictOf(check.lamp, check.checked);
        run.report = ReportOf(run);
        return run;
    };
    if (!IsValidIP(address)) {
        run.addressProblem = InvalidAddressReason(address);
        return finish();
    }

    std::optional<TIdUDPClient> client;
    try {
        client.emplace();
        client->SetActive(true);
    } catch (const std::exception& error) {
        run.failure = error.what();
        return finish();
    }

    // A check that can turn red does so instead of staying off.
    const auto redWhenFalse = [](bool passed) { return passed ? Lamp::Green : Lamp::Red; };
    CheckResult& winsock = run.checks[0];
    winsock.lamp = redWhenFalse(IsWinsockReady(winsock.finding));
    CheckResult& network = run.checks[1];
    network.lamp = redWhenFalse(IsNetworkPresent(network.finding));
    CheckResult& internet = run.checks[2];
    internet.lamp = IsInternetConnected(internet.finding) ? Lamp::Green : Lamp::Off;
    CheckResult& echo = run.checks[3];
    const auto echoStarted = Clock::now();
    echo.lamp = redWhenFalse(PingHost(address, kEchoWaitMs, echo.finding));
    if (echo.lamp == Lamp::Green) echo.roundTripMs = Milliseconds(Clock::now() - echoStarted);
    CheckResult& controller = run.checks[4];
    controller.lamp =
        QueryControllerOf(*client, address, controller.finding, controller.roundTripMs);
    for (CheckResult& check : run.checks) check.checked = true;
    client->SetActive(false);
    return finish();
}

}  // namespace check
