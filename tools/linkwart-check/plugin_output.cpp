#include "plugin_output.h"

#include <algorithm>
#include <cstdio>

namespace check {

namespace {

// Milliseconds as German writes them: "2,1 ms".
std::string GermanMilliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms < 0 ? 0.0 : ms);
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result + " ms";
}

// The guidelines' number: a full stop, no exponent, no needless digits.
std::string PerformanceNumber(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms < 0 ? 0.0 : ms);
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    return result;
}

std::string WithoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

State StateOf(const AddressRun& run) {
    const RunRecord& record = run.record;
    if (record.addressProblem || !run.failure.empty()) return State::Unknown;
    if (record[RunCheck::Controller].verdict != Verdict::Passed) return State::Critical;
    for (const CheckRecord& check : record.checks)
        if (check.verdict == Verdict::Failed) return State::Warning;
    return State::Ok;
}

State WorstOf(const std::vector<State>& states) {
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
        return 1;
    };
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

std::string SummaryOf(const AddressRun& run) {
    const RunRecord& record = run.record;
    const std::string head = record.address + ": ";
    if (record.addressProblem)
        return head + "IP Eingabe ungültig – " + WithoutFinalStop(*record.addressProblem);
    if (!run.failure.empty()) return head + "Prüfung nicht möglich – " + run.failure;
    const CheckRecord& controller = record[RunCheck::Controller];
    switch (controller.verdict) {
        case Verdict::Passed:
            break;
        case Verdict::Failed:
            return head + "Controller-Abfrage fehlgeschlagen – " +
                   WithoutFinalStop(controller.finding.Text);
        default:
            return head + "Controller antwortet nicht – " +
                   WithoutFinalStop(controller.finding.Text);
    }
    std::string summary = head + "Controller antwortet";
    if (record.query.roundTripMs)
        summary += " nach " + GermanMilliseconds(*record.query.roundTripMs);
    std::string failed;
    for (const CheckEntry& entry : kCheckTable)
        if (record[entry.check].verdict == Verdict::Failed)
            failed += (failed.empty() ? "" : ", ") + std::string(entry.label);
    if (!failed.empty()) summary += "; fehlgeschlagen: " + failed;
    return summary;
}

std::string PerformanceData(const AddressRun& run, const std::string& labelPrefix) {
    std::string data;
    const auto add = [&](const char* name, const std::optional<double>& ms) {
        if (!data.empty()) data += ' ';
        data += "'" + (labelPrefix.empty() ? "" : labelPrefix + " ") + name + "'=";
        data += ms ? PerformanceNumber(*ms) + "ms;;;0" : "U";
    };
    add("echo_rtt", DeviceEchoRoundTripMs(run.record));
    add("query_rtt", run.record.query.roundTripMs);
    return data;
}

std::string PluginText(const std::vector<AddressRun>& runs) {
    std::vector<State> states;
    for (const AddressRun& run : runs) states.push_back(StateOf(run));
    const State worst = WorstOf(states);
    std::string text = "LINKWART " + StateName(worst) + " - ";
    if (runs.size() == 1) {
        text += SummaryOf(runs.front()) + " | " + PerformanceData(runs.front()) + "\n";
        text += runs.front().report;
        return text;
    }
    // Several: the addresses by state, worst first; each one's own status
    // line and report follow, one block per address.
    text += std::to_string(runs.size()) + " Adressen";
    for (const State state : {State::Critical, State::Warning, State::Unknown, State::Ok}) {
        std::string addresses;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (states[i] == state)
                addresses += (addresses.empty() ? "" : ", ") + runs[i].record.address;
        if (!addresses.empty()) text += "; " + StateName(state) + ": " + addresses;
    }
    std::string performance;
    for (const AddressRun& run : runs)
        performance += (performance.empty() ? "" : " ") + PerformanceData(run, run.record.address);
    text += " | " + performance + "\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        text += "\n" + StateName(states[i]) + " - " + SummaryOf(runs[i]) + "\n";
        text += runs[i].report;
    }
    return text;
}

}  // namespace check
