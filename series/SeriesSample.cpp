/*
 * Converts the cycle result enums to and from the stable text keys of the kept CSV, and maps the
 * system's echo outcome to an EchoKey. Each key table is indexed by the enum's underlying value,
 * so its order must follow the enum's declaration order.
 */
#include "SeriesSample.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<const char*, 12> kEchoKeys{
    "replied",          "timed_out",         "net_unreachable", "host_unreachable",
    "port_unreachable", "other_unreachable", "ttl_expired",     "no_route",
    "not_permitted",    "send_failed",       "failed",          "",
};
constexpr std::array<const char*, 5> kControllerKeys{
    "accepted", "no_reply", "wrong_reply", "failed", "late_dropped",
};

// Searches the table linearly and returns the first matching index, cast back to the enum. Any
// text not in the table gives nothing.
template <typename Key, std::size_t N>
std::optional<Key> FromText(const std::array<const char*, N>& keys, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == keys[i]) return static_cast<Key>(i);
    return std::nullopt;
}

}  // namespace

const char* KeyOf(EchoKey key) {
    const auto index = static_cast<std::size_t>(key);
    // A value beyond the table falls back to "failed" rather than reading out of range.
    return index < kEchoKeys.size() ? kEchoKeys[index] : "failed";
}

const char* KeyOf(ControllerKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < kControllerKeys.size() ? kControllerKeys[index] : "failed";
}

std::optional<EchoKey> EchoKeyFromText(std::string_view text) {
    // An empty field is no echo's result; the gateway's reader takes it as NotSent itself.
    if (text.empty()) return std::nullopt;
    return FromText<EchoKey>(kEchoKeys, text);
}

std::optional<ControllerKey> ControllerKeyFromText(std::string_view text) {
    return FromText<ControllerKey>(kControllerKeys, text);
}

EchoKey EchoKeyOf(os::EchoOutcome outcome, bool sent) {
    using os::EchoOutcome;
    switch (outcome) {
        case EchoOutcome::Replied:
            return EchoKey::Replied;
        case EchoOutcome::TimedOut:
            return EchoKey::TimedOut;
        case EchoOutcome::NetUnreachable:
            return EchoKey::NetUnreachable;
        case EchoOutcome::HostUnreachable:
            return EchoKey::HostUnreachable;
        case EchoOutcome::PortUnreachable:
            return EchoKey::PortUnreachable;
        case EchoOutcome::ProtocolUnreachable:
        case EchoOutcome::OtherUnreachable:
            return EchoKey::OtherUnreachable;
        case EchoOutcome::TtlExpired:
            return EchoKey::TtlExpired;
        case EchoOutcome::NoRoute:
            return EchoKey::NoRoute;
        case EchoOutcome::NotPermitted:
            return EchoKey::NotPermitted;
        case EchoOutcome::Prohibited:
        case EchoOutcome::Discarded:
            return EchoKey::SendFailed;
        case EchoOutcome::Failed:
            // A Failed outcome becomes send_failed only when the request never went out. After a
            // send it is the generic failed.
            return sent ? EchoKey::Failed : EchoKey::SendFailed;
        case EchoOutcome::OtherError:
        case EchoOutcome::NoResources:
            break;
    }
    // Reached for OtherError and NoResources, and for any outcome the switch does not name, so
    // every unlisted outcome counts as failed.
    return EchoKey::Failed;
}
