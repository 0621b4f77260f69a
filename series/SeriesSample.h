// One cycle of the continuous test ("Dauertest") as its series keeps it:
// an echo and a controller query sent together, each with its result key
// and round trip. Kept small on purpose: a week of cycles at one per second
// is held sample by sample (see Series.h for the memory this costs).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Finding.h"
#include "PathEvents.h"
#include "os.h"

// The measurements of a cycle, each a series of its own: the device's echo
// and controller query, and, when the route to the device leads through a
// gateway, an echo to the gateway. kProbes are the two every cycle has.
enum class Probe : std::uint8_t { Echo, Controller, Gateway };
inline constexpr Probe kProbes[] = {Probe::Echo, Probe::Controller};

// Why an echo was answered or lost. The keys (KeyOf) are stable: the CSV
// file and scripts read them.
enum class EchoKey : std::uint8_t {
    Replied,           // "replied": the device's own echo reply
    TimedOut,          // "timed_out": nothing within the wait
    NetUnreachable,    // "net_unreachable": a router's ICMP error about our request,
    HostUnreachable,   // "host_unreachable"
    PortUnreachable,   // "port_unreachable"
    OtherUnreachable,  // "other_unreachable": another unreachable code (protocol, filter)
    TtlExpired,        // "ttl_expired": ICMP time exceeded
    NoRoute,           // "no_route": not sent, this PC has no route
    NotPermitted,      // "not_permitted": no ICMP for this program
    SendFailed,  // "send_failed": not sent for another reason (a route or firewall refused it)
    Failed,      // "failed": anything else
    NotSent,     // "": only the gateway's: no gateway on the way, nothing sent to one
};

// Why a controller query was answered or lost; stable keys as above.
enum class ControllerKey : std::uint8_t {
    Accepted,     // "accepted": "!" and at least four more bytes, from the device, in time
    NoReply,      // "no_reply": nothing from the device within the wait
    WrongReply,   // "wrong_reply": the device answered something else
    Failed,       // "failed": the send or the receive raised (port unreachable, no socket, ...)
    LateDropped,  // "late_dropped": no reply of its own, but an earlier query's late one came
};

const char* KeyOf(EchoKey key);
const char* KeyOf(ControllerKey key);
// The key from its text; nothing for an unknown text.
std::optional<EchoKey> EchoKeyFromText(std::string_view text);
std::optional<ControllerKey> ControllerKeyFromText(std::string_view text);

// The echo's key from the system's outcome: a router's error is a failure,
// never a reply. sent: whether the request went out (os::EchoResult::sent).
//   Replied→replied, TimedOut→timed_out, NetUnreachable→net_unreachable,
//   HostUnreachable→host_unreachable, PortUnreachable→port_unreachable,
//   ProtocolUnreachable and OtherUnreachable→other_unreachable,
//   TtlExpired→ttl_expired, NoRoute→no_route, NotPermitted→not_permitted,
//   Prohibited and Discarded→send_failed, Failed→send_failed when nothing
//   was sent, else failed; OtherError and NoResources→failed.
EchoKey EchoKeyOf(os::EchoOutcome outcome, bool sent);

// Why there was no measurement right before a sample ("keine Messung").
enum class Gap : std::uint8_t {
    None,
    Pause,      // paused, or a cycle broken off by Pause
    Late,       // the cycle started more than two intervals late (the PC slept or hung)
    ClockJump,  // the wall clock jumped against the steady clock (sleep, clock set)
    Unknown,    // read back from a saved Verlauf, which does not keep the reason
};

// One cycle: 28 bytes (packed to 4, so the timeline's 8 bytes take no
// padding of their own on any of the three builds).
#pragma pack(push, 4)
struct Sample {
    // Start of the cycle on the series' timeline: milliseconds since the
    // series began. Never decreases; Series::WallMsAt gives the wall clock.
    std::int64_t timeMs = 0;
    float echoMs = 0;        // round trip; only when the echo is answered
    float controllerMs = 0;  // round trip; only when the query is answered
    // Bytes of the device's reply in this cycle's wait (accepted or wrong);
    // 0 without one.
    std::uint16_t replyLength = 0;
    EchoKey echo = EchoKey::Failed;
    ControllerKey controller = ControllerKey::Failed;
    std::uint8_t lateReplies =
        0;  // late replies of earlier queries dropped in this cycle (up to 255)
    std::uint8_t strangers = 0;  // datagrams from anyone else dropped in this cycle (up to 255)
    Gap gapBefore = Gap::None;   // no measurement between the previous sample and this one
    // The gateway's echo: NotSent where the device is on the link.
    EchoKey gateway = EchoKey::NotSent;
    float gatewayMs = 0;  // round trip; only when the gateway answered

    bool Answered(Probe probe) const {
        switch (probe) {
            case Probe::Echo:
                return echo == EchoKey::Replied;
            case Probe::Controller:
                return controller == ControllerKey::Accepted;
            case Probe::Gateway:
                return gateway == EchoKey::Replied;
        }
        return false;
    }
    // Whether the probe was measured in this cycle (the gateway only behind one).
    bool Measured(Probe probe) const {
        return probe != Probe::Gateway || gateway != EchoKey::NotSent;
    }
    float RoundTripMs(Probe probe) const {
        switch (probe) {
            case Probe::Echo:
                return echoMs;
            case Probe::Controller:
                return controllerMs;
            case Probe::Gateway:
                return gatewayMs;
        }
        return 0;
    }
    // Whether a reply of the device came in this cycle's own wait.
    bool HasReply() const {
        return controller == ControllerKey::Accepted || controller == ControllerKey::WrongReply;
    }
};
#pragma pack(pop)
static_assert(sizeof(Sample) <= 28, "a week of samples must stay small");

// A finished cycle as the runner hands it to the series and to its caller.
struct CycleRecord {
    std::uint64_t number = 0;  // 1 for the series' first cycle
    Sample sample;
    std::int64_t endMs = 0;   // on the timeline: when both waits were over
    std::int64_t wallMs = 0;  // wall clock at the cycle's start, ms since 1970-01-01 UTC
    Finding echo;             // as the main window's echo tooltip words it
    Finding controller;       // as its controller tooltip words it
    // What changed on the PC's side of the way since the previous cycle's
    // record (ContinuousTest), oldest first.
    std::vector<PathEvent> events;
};
