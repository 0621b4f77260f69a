// What one run of the checks saw: the one record that the lamps, their
// tooltips and accessible texts, the report and a console program are all
// drawn from. Nothing in it is read back from a window.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CheckTable.h"
#include "Finding.h"
#include "endpoint.h"
#include "os.h"
#include "route.h"

struct CheckRecord {
    Verdict verdict = Verdict::NotChecked;
    Finding finding = NotCheckedFinding();
};

using Endpoint = os::Endpoint;

// The numbers behind the echo's finding.
struct EchoFacts {
    bool sent = false;  // a request went out
    // What the system reported: the continuous test keys its samples by it.
    os::EchoOutcome outcome = os::EchoOutcome::Failed;
    // From the send until the answer (the device's reply or a router's
    // message); empty when nothing came back.
    std::optional<double> roundTripMs;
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
    int prefixLength = 0;       // the mask's leading one bits; -1 for a mask with gaps
    std::uint32_t interfaceIndex = 0;
    std::string interfaceName;  // empty where the system names none
};

// Why the address table could not be read.
struct AddressTableFailure {
    // The query for the table's size answered something else than "buffer
    // too small" (the list then stays empty); otherwise the query for the
    // table itself failed (the list then holds the system's text).
    bool sizeQuery = false;
    std::uint32_t code = 0;  // the system's code
    std::string text;        // its text as the list shows it; may be empty
};

// The interface scan: the address table as the window shows it.
struct InterfaceRecord {
    bool scanned = false;
    // The lines as the table gives them: one per address, or "no entries.",
    // or the system's text for a failed query.
    std::vector<std::string> lines;
    std::vector<LocalAddress> addresses;  // one per row of the table
    bool noEntries = false;               // the system gave a table without rows
    std::optional<AddressTableFailure> failure;
    bool severalInterfaces = false;  // three lines or more
    std::string addressesText;       // the addresses joined by "+", as the window lists them
    Finding finding;
};

// The way to the device as the system's tables describe it after the echo.
struct PathFacts {
    std::uint32_t destination = 0;  // network byte order
    os::RouteFacts route;
    os::LinkFacts link;  // of the route's interface
    // The route's interface by name: the link's, else the address table's;
    // empty where the system names none.
    std::string interfaceName;
    std::uint32_t nextHop = 0;                    // the device or the gateway
    std::optional<os::NeighbourFacts> neighbour;  // of the next hop; none when not read
    // Time from sending the echo request to reading the tables: an entry
    // confirmed no longer ago than this was confirmed by this run.
    std::chrono::milliseconds sinceEcho{0};
};

// The way from this PC to the device: the facts and the sentence about them.
struct PathRecord {
    bool examined = false;
    PathFacts facts;
    Finding finding;
};

struct RunRecord {
    std::string address;                        // as typed
    std::optional<os::IPAddr> destination;      // the typed address, once it was found valid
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
