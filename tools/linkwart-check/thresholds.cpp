/*
 * Parses threshold options, merges them with the defaults, and compares probe figures against
 * them. ParseDecimal and ParseThreshold turn "RTA,PL%" text into a Threshold. ResolveThresholds
 * fills the controller's and the echo's pairs through Resolve, moving a default level so it never
 * sits on the wrong side of a given one. CrossingsOf lists the levels a probe's figures exceed,
 * and ThresholdText writes a threshold back in command-line form for messages.
 */
#include "thresholds.h"

#include <algorithm>
#include <cstdio>

#include "TextForms.h"

namespace check {

std::optional<double> ParseDecimal(std::string_view text) {
    // The 15-character cap limits the integer part to 15 digits, which a double holds exactly;
    // empty text fails.
    if (text.empty() || text.size() > 15) return std::nullopt;
    double value = 0;
    double scale = 0;  // 0 before the full stop
    bool digitBefore = false;
    bool digitAfter = false;
    for (const char c : text) {
        if (c == '.') {
            // A second full stop fails, and so does one with no digit before it, as in ".5".
            if (scale != 0 || !digitBefore) return std::nullopt;
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
                digitBefore = true;
            } else {
                // Each fraction digit is weighted by a tenth of the previous weight, so "0.25"
                // gives 2*0.1 + 5*0.01.
                scale /= 10;
                value += (c - '0') * scale;
                digitAfter = true;
            }
        } else {
            return std::nullopt;
        }
    }
    // A trailing full stop, as in "5.", fails.
    if (scale != 0 && !digitAfter) return std::nullopt;
    return value;
}

namespace {

// True when either field is higher, so 100,20 against 200,10 counts as above even though its round
// trip is lower.
bool Above(const Threshold& a, const Threshold& b) {
    return a.roundTripMs > b.roundTripMs || a.lossPercent > b.lossPercent;
}

Threshold Lowest(const Threshold& a, const Threshold& b) {
    return {std::min(a.roundTripMs, b.roundTripMs), std::min(a.lossPercent, b.lossPercent)};
}

Threshold Highest(const Threshold& a, const Threshold& b) {
    return {std::max(a.roundTripMs, b.roundTripMs), std::max(a.lossPercent, b.lossPercent)};
}

// Fills one probe's pair from what was given and its defaults; false when
// both were given and the warning is above the critical.
bool Resolve(const std::optional<Threshold>& warning, const std::optional<Threshold>& critical,
             ProbeThresholds& probe) {
    // When both levels are given, they are used as they are and the defaults are dropped.
    if (warning && critical) {
        if (Above(*warning, *critical)) return false;
        probe = {warning, critical};
    } else if (warning) {
        probe.warning = warning;
        // The default critical is raised field by field: a warning of 2000,10 against the
        // controller's 1000,60 gives a critical of 2000,60. The echo has no default critical, so
        // it keeps none.
        if (probe.critical) probe.critical = Highest(*probe.critical, *warning);
    } else if (critical) {
        probe.critical = critical;
        // The default warning is lowered field by field: the echo's 1000,20 with a critical of
        // 500,50 becomes 500,20.
        if (probe.warning) probe.warning = Lowest(*probe.warning, *critical);
    }
    return true;
}

}  // namespace

std::optional<Threshold> ParseThreshold(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view loss = text.substr(comma + 1);
    // Only one trailing % is stripped. The split is at the first comma, so "1,2,3" leaves "2,3" as
    // the loss, which ParseDecimal rejects.
    if (!loss.empty() && loss.back() == '%') loss.remove_suffix(1);
    const std::optional<double> roundTrip = ParseDecimal(text.substr(0, comma));
    const std::optional<double> percent = ParseDecimal(loss);
    // A loss above 100 fails; exactly 100 is accepted.
    if (!roundTrip || !percent || *percent > 100) return std::nullopt;
    return Threshold{*roundTrip, *percent};
}

ResolvedThresholds ResolveThresholds(const GivenThresholds& given) {
    Thresholds thresholds;
    // The messages dereference both given values; Resolve fails only when both were given, so both
    // are present.
    if (!Resolve(given.warning, given.critical, thresholds.controller))
        return {std::nullopt, "Warnschwelle über der kritischen: --warning " +
                                  ThresholdText(*given.warning) + " gegen --critical " +
                                  ThresholdText(*given.critical)};
    if (!Resolve(given.echoWarning, given.echoCritical, thresholds.echo))
        return {std::nullopt, "Warnschwelle über der kritischen: --echo-warning " +
                                  ThresholdText(*given.echoWarning) + " gegen --echo-critical " +
                                  ThresholdText(*given.echoCritical)};
    return {thresholds, {}};
}

std::vector<Crossing> CrossingsOf(const ProbeStats& stats, const ProbeThresholds& thresholds) {
    std::vector<Crossing> crossings;
    // When nothing was sent there are no crossings, and such a probe's state is OK.
    if (stats.sent == 0) return crossings;
    const double loss = stats.LossPercent();
    // The critical level is checked first, so named skips a warning on the same measure: 70% loss
    // with the controller defaults yields only one critical loss crossing.
    for (const bool critical : {true, false}) {
        const std::optional<Threshold>& threshold =
            critical ? thresholds.critical : thresholds.warning;
        if (!threshold) continue;
        // A level already crossed critically is not named again as a warning.
        const auto named = [&](bool isLoss) {
            return std::any_of(crossings.begin(), crossings.end(),
                               [&](const Crossing& c) { return c.loss == isLoss; });
        };
        // The comparison is strictly greater, so a loss equal to the limit does not cross.
        if (loss > threshold->lossPercent && !named(true))
            crossings.push_back({critical, true, loss, threshold->lossPercent});
        if (stats.roundTrip && stats.roundTrip->meanMs > threshold->roundTripMs && !named(false))
            crossings.push_back({critical, false, stats.roundTrip->meanMs, threshold->roundTripMs});
    }
    return crossings;
}

std::string ThresholdText(const Threshold& threshold) {
    return TrimmedNumber(threshold.roundTripMs) + "," + TrimmedNumber(threshold.lossPercent) + "%";
}

}  // namespace check
