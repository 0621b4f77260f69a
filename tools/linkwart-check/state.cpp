/*
 * Derives plugin states. A probe's state comes from its threshold crossings. An address run's
 * state is the worst of its two probes' states plus warnings added for failed checks or an address
 * conflict. WorstOf ranks the states, and StateName gives the text for each.
 */
#include "state.h"

namespace check {

State StateOf(const ProbeStats& stats, const ProbeThresholds& thresholds) {
    const std::vector<Crossing> crossings = CrossingsOf(stats, thresholds);
    if (crossings.empty()) return State::Ok;
    // CrossingsOf lists critical crossings first, so the front decides: any critical crossing
    // makes the state CRITICAL.
    return crossings.front().critical ? State::Critical : State::Warning;
}

State StateOf(const AddressRun& run, const Thresholds& thresholds) {
    const RunRecord& record = run.record;
    // A failed or unusable run skips every figure and is UNKNOWN even when a probe crossed a
    // critical level.
    if (record.addressProblem || !run.failure.empty()) return State::Unknown;
    std::vector<State> states{StateOf(ControllerStatsOf(run), thresholds.controller),
                              StateOf(EchoStatsOf(run), thresholds.echo)};
    for (const RunCheck check : {RunCheck::Winsock, RunCheck::Network})
        if (record[check].verdict == Verdict::Failed) states.push_back(State::Warning);
    // Two devices answering for one address: whatever the figures, a warning.
    if (run.series && run.series->addressConflict) states.push_back(State::Warning);
    return WorstOf(states);
}

State WorstOf(const std::vector<State>& states) {
    // This rank differs from the enum's exit-code order, where UNKNOWN is 3; here UNKNOWN ranks
    // below WARNING, so {UNKNOWN, WARNING} gives WARNING.
    const auto rank = [](State state) {
        switch (state) {
            case State::Ok:
                return 0;
            case State::Unknown:
                return 1;
            case State::Warning:
                return 2;
            case State::Critical:
                return 3;
        }
        // Reached only for a value outside the four named ones, which then ranks as UNKNOWN.
        return 1;
    };
    // An empty list gives OK.
    State worst = State::Ok;
    for (const State state : states)
        if (rank(state) > rank(worst)) worst = state;
    return worst;
}

std::string StateName(State state) {
    switch (state) {
        case State::Ok:
            return "OK";
        case State::Warning:
            return "WARNING";
        case State::Critical:
            return "CRITICAL";
        case State::Unknown:
            return "UNKNOWN";
    }
    return "UNKNOWN";
}

}  // namespace check
