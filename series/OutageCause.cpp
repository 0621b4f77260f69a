#include "OutageCause.h"

// First form: no rules yet.
const char* KeyOf(OutageCause cause) {
    switch (cause) {
        case OutageCause::PcSide:
            return "pc_side";
        case OutageCause::MacChanged:
            return "mac_changed";
        case OutageCause::NoArpAnswer:
            return "arp_unanswered";
        case OutageCause::BeyondGateway:
            return "beyond_gateway";
        case OutageCause::ServiceOnly:
            return "service";
        case OutageCause::NotOnThisPc:
            return "not_on_this_pc";
    }
    return "not_on_this_pc";
}

OutageExplanation ExplainOutage(const Series&, const Outage&) {
    return {OutageCause::NotOnThisPc, "Keine Ursache auf diesem PC erkennbar."};
}

std::optional<AddressConflict> FindAddressConflict(const Series&, std::uint32_t) {
    return std::nullopt;
}

std::string AddressConflictText(
    const AddressConflict&, const std::function<std::string(const std::array<std::uint8_t, 6>&)>&) {
    return {};
}
