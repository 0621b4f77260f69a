// Why an outage happened, as far as this PC can tell: one cause for each
// outage, from the series' events (PathEvents.h) and its probes' samples
// that overlap the outage or come just before it, by fixed rules in one
// table, and the warning of a second device on the device's address.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Series.h"

// In order of precedence: the first that holds is the cause.
enum class OutageCause : std::uint8_t {
    PcSide,         // this PC's link was down, or its address or route was gone
    MacChanged,     // the device's MAC address changed around the outage
    NoArpAnswer,    // the next hop (device or gateway) left ARP unanswered
    BeyondGateway,  // behind a gateway that kept answering
    ServiceOnly,    // the echo answered, the controller did not
    NotOnThisPc,    // none of these: the fault lies outside this PC
};

// Stable keys for scripts (JSON): "pc_side", "mac_changed", "arp_unanswered",
// "beyond_gateway", "service", "not_on_this_pc".
const char* KeyOf(OutageCause cause);

struct OutageExplanation {
    OutageCause cause = OutageCause::NotOnThisPc;
    std::string sentence;  // as the user reads it
};

OutageExplanation ExplainOutage(const Series& series, const Outage& outage);

// A device address that two or more MAC addresses claimed during the series.
struct AddressConflict {
    std::uint32_t address = 0;                      // network byte order
    std::vector<std::array<std::uint8_t, 6>> macs;  // in the order they were seen
};

std::optional<AddressConflict> FindAddressConflict(const Series& series, std::uint32_t device);

// The warning's sentence; makerOf names a MAC address's maker (empty where unknown).
std::string AddressConflictText(
    const AddressConflict& conflict,
    const std::function<std::string(const std::array<std::uint8_t, 6>&)>& makerOf);
