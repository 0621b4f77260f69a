/*
 * Turns each finished cycle into alarm changes per probe, and an alarm change into the event
 * list's line. ClampedRule bounds the rule that DeviceAlarm keeps; Observe walks kProbes, counts
 * each probe's run of bad cycles of one kind in its ProbeState, and returns Raised when a run
 * reaches the count and Ended at the next good cycle. AlarmLine formats one event with the
 * device's label and the rule's limit.
 */
#include "Alarm.h"

#include <algorithm>

#include "SeriesCatalogue.h"

AlarmRule ClampedRule(AlarmRule rule) {
    rule.inARow = std::clamp(rule.inARow, 2, 10);
    // A limit not above zero, NaN included because the comparison then fails, leaves no slow rule,
    // so only losses count.
    if (rule.slowMs && !(*rule.slowMs > 0)) rule.slowMs.reset();
    return rule;
}

std::vector<AlarmEvent> DeviceAlarm::Observe(const Sample& sample, std::int64_t wallMs) {
    std::vector<AlarmEvent> events;
    for (const Probe probe : kProbes) {
        ProbeState& state = State(probe);
        // A gap restarts the count but leaves raisedAtMs alone, so a standing alarm outlives a
        // stretch without measurement.
        if (sample.gapBefore != Gap::None) state.run = 0;
        const bool lost = !sample.Answered(probe);
        const bool slow = !lost && rule_.slowMs && sample.RoundTripMs(probe) > *rule_.slowMs;
        if (!lost && !slow) {
            state.run = 0;
            if (state.raisedAtMs) {
                // Ended carries the good cycle's start and the time since the run's first cycle:
                // raised at 1000, good at 14000, duration 13000 ms.
                events.push_back({AlarmChange::Ended, probe, state.raisedSlow, wallMs,
                                  wallMs - *state.raisedAtMs});
                state.raisedAtMs.reset();
            }
            continue;
        }
        // A run is of one kind: a loss after slow replies starts a run of losses.
        if (state.run > 0 && state.runSlow != slow) state.run = 0;
        if (state.run == 0) {
            state.runStartMs = wallMs;
            state.runSlow = slow;
        }
        ++state.run;
        // With inARow 2, the first loss makes run 1 and the second run 2, which raises once, dated
        // to the first loss; later bad cycles only count.
        if (state.run >= rule_.inARow && !state.raisedAtMs) {
            state.raisedAtMs = state.runStartMs;
            state.raisedSlow = slow;
            events.push_back({AlarmChange::Raised, probe, slow, state.runStartMs, 0});
        }
    }
    return events;
}

std::string AlarmLine(const AlarmEvent& event, const WatchedDevice& device, const AlarmRule& rule) {
    std::string line = catalogue::ClockTimeText(event.wallMs) + " " + DeviceLabel(device) + ": " +
                       catalogue::ProbeName(event.probe) + " ";
    // A whole limit prints with no decimals and any other with one: 50 with none, 50.5 with one.
    const std::string limit =
        rule.slowMs
            ? catalogue::DecimalText(*rule.slowMs,
                                     *rule.slowMs == static_cast<long long>(*rule.slowMs) ? 0 : 1) +
                  " ms"
            : std::string();
    if (event.change == AlarmChange::Raised)
        return line + (event.slow ? "langsamer als " + limit : std::string("ausgefallen"));
    return line +
           (event.slow ? "wieder schneller als " + limit : std::string("wieder erreichbar")) +
           " nach " + catalogue::DurationText(event.durationMs);
}
