// Thresholds on a probe's round-trip average and loss, as check_ping and
// check_icmp take them: "-w RTA,PL%" and "-c RTA,PL%".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Series.h"

namespace check {

// A probe is over a threshold when its mean round trip (ms) is above
// roundTripMs or its loss (percent of sent) above lossPercent: "above", as
// the guidelines' range "20" alerts outside 0..20, so the performance data's
// warning and critical fields say what the state says.
struct Threshold {
    double roundTripMs = 0;
    double lossPercent = 0;
    bool operator==(const Threshold&) const = default;
};

struct ProbeThresholds {
    std::optional<Threshold> warning;
    std::optional<Threshold> critical;
    bool operator==(const ProbeThresholds&) const = default;
};

// The defaults keep a single probe's state as the lamps gave it: an
// unanswered query is CRITICAL, a lost echo only WARNING; with several
// probes, a fifth lost warns and three fifths lost are critical.
inline constexpr Threshold kControllerWarning{1000, 20};
inline constexpr Threshold kControllerCritical{1000, 60};
inline constexpr Threshold kEchoWarning{1000, 20};

struct Thresholds {
    ProbeThresholds controller{kControllerWarning, kControllerCritical};
    ProbeThresholds echo{kEchoWarning, std::nullopt};
    bool operator==(const Thresholds&) const = default;
};

// What the command line gave; the rest comes from the defaults.
struct GivenThresholds {
    std::optional<Threshold> warning;
    std::optional<Threshold> critical;
    std::optional<Threshold> echoWarning;
    std::optional<Threshold> echoCritical;
};

// A decimal that is not negative, such as "0.5" or "20": digits with at
// most one full stop between them; no sign, exponent or locale.
std::optional<double> ParseDecimal(std::string_view text);

// "RTA,PL%" (the % may be left out): a round trip in ms and a loss from 0
// to 100, both not negative, decimals with a full stop. Nothing for
// anything else.
std::optional<Threshold> ParseThreshold(std::string_view text);

// The thresholds in force, or the line naming why not: a warning above its
// critical when both were given. A default gives way to a value given for
// the other level: a default warning is lowered to a lower critical given,
// a default critical raised to a higher warning given.
struct ResolvedThresholds {
    std::optional<Thresholds> thresholds;
    std::string error;
};
ResolvedThresholds ResolveThresholds(const GivenThresholds& given);

// One threshold a probe is over.
struct Crossing {
    bool critical = false;  // else warning
    bool loss = false;      // else the round-trip average
    double value = 0;       // the probe's: percent or ms
    double limit = 0;
};

// The thresholds the probe is over, the critical ones first. The mean round
// trip counts only where something was answered; loss always.
std::vector<Crossing> CrossingsOf(const ProbeStats& stats, const ProbeThresholds& thresholds);

// "100,20%": a threshold as the command line takes it.
std::string ThresholdText(const Threshold& threshold);

}  // namespace check
