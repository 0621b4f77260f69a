// What one run of the checks saw: the one record that the lamps, their
// tooltips and accessible texts, the report and a console program are all
// drawn from. Nothing in it is read back from a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Finding.h"
#include "endpoint.h"

// The checks of a run, in the order the run makes them and the window shows
// their lamps.
enum class RunCheck { Winsock, Network, Internet, Ping, Controller };
inline constexpr std::size_t kRunCheckCount = 5;

// A check's verdict as its lamp shows it.
enum class Verdict {
    NotChecked,  // not run since start-up or the last edit: lamp off
    Passed,      // green
    Failed,      // red
    Off,         // negative without being a failure: lamp off
};

struct CheckRecord {
    Verdict verdict = Verdict::NotChecked;
    Finding finding = NotCheckedFinding();
};

using Endpoint = os::Endpoint;

// The numbers behind the echo's finding.
struct EchoFacts {
    bool sent = false;                  // a request went out
    std::optional<double> roundTripMs;  // until the reply or the router's message
    std::optional<std::uint32_t> from;  // who answered (the device or a router)
    std::optional<std::uint8_t> ttl;    // of that answer, where the system gives it
};

// The numbers behind the controller query's finding.
struct QueryFacts {
    bool sent = false;                  // the query went out
    std::optional<double> roundTripMs;  // from the send until the reply was read
    int replyLength = 0;                // bytes of the device's reply; 0 for none
    std::optional<Endpoint> replyFrom;  // the device's address and port
    std::vector<Endpoint> dropped;      // the first datagrams from anyone else, in arrival order
    std::size_t droppedCount = 0;       // every datagram from anyone else
};

// One address of the PC's address table.
struct LocalAddress {
    std::uint32_t address = 0;  // network byte order
    std::uint32_t mask = 0;     // network byte order
    int prefixLength = 0;       // the mask's leading one bits
    std::uint32_t interfaceIndex = 0;
    std::string interfaceName;  // empty where the system names none
};

// The interface scan: the address table as the window shows it.
struct InterfaceRecord {
    bool scanned = false;
    // The lines as the table gives them: one per address, or "no entries.",
    // or the system's text for a failed query.
    std::vector<std::string> lines;
    std::vector<LocalAddress> addresses;  // the lines that hold an address
    bool severalInterfaces = false;       // three lines or more
    std::string addressesText;            // the addresses joined by "+", as the window lists them
    Finding finding;
};

// The way from this PC to the device: room for the route, the subnet, the
// neighbour and the link, read after the echo. Empty until something fills it.
struct PathRecord {
    bool examined = false;
    Finding finding;
};

struct RunRecord {
    std::string address;                        // as typed
    bool ran = false;                           // a run since start-up or the last edit
    std::optional<std::string> addressProblem;  // why the address was refused, when it was
    Finding addressFinding = NotCheckedFinding();
    std::array<CheckRecord, kRunCheckCount> checks;
    EchoFacts echo;
    QueryFacts query;
    InterfaceRecord interfaces;
    PathRecord path;

    CheckRecord& operator[](RunCheck check) { return checks[static_cast<std::size_t>(check)]; }
    const CheckRecord& operator[](RunCheck check) const {
        return checks[static_cast<std::size_t>(check)];
    }
};

// The label of each check's lamp in the window, as the report names it.
const char* CheckLabel(RunCheck check);
// "bestanden", "fehlgeschlagen", "aus", "nicht geprüft".
const char* VerdictWords(Verdict verdict);
