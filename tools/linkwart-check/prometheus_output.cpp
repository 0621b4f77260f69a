/*
 * Turns a list of address runs into Prometheus text. RunsAsPrometheus walks the runs once and
 * appends one Sample per metric to a vector for each family. Family then writes each family's HELP
 * and TYPE lines followed by its samples, so all samples of one metric stay together. Labels
 * builds the label text from the escaped address and an optional check key, and Float and
 * Timestamp format the numbers. Pass marks and states come from the check table and StateOf.
 */
#include "prometheus_output.h"

#include <cstdio>
#include <utility>

#include "TextForms.h"

namespace check {

namespace {

// Round trips to the microsecond and below, in seconds.
std::string Float(double value) {
    char text[48];
    // %.9g keeps nine significant digits and uses exponent form only below 1e-4 or from 1e9 up, so
    // a mean of 12.3456 ms is written as 0.0123456.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Unix time to the millisecond, never in exponent form.
std::string Timestamp(double seconds) {
    return PointDecimal(seconds, 3);
}

// labels is the text that goes inside the braces, and is empty when there are none; value is
// already formatted.
struct Sample {
    std::string labels;
    std::string value;
};

// One family: HELP and TYPE once, then its samples.
void Family(std::string& text, const char* name, const char* help,
            const std::vector<Sample>& samples) {
    text += std::string("# HELP ") + name + " " + help + "\n";
    text += std::string("# TYPE ") + name + " gauge\n";
    // An empty samples vector still writes HELP and TYPE, as linkwart_round_trip_seconds does when
    // no probe was answered.
    for (const Sample& sample : samples)
        text += name + (sample.labels.empty() ? "" : "{" + sample.labels + "}") + " " +
                sample.value + "\n";
}

// A null check gives the address label alone, as linkwart_state uses it; the check key goes in
// unescaped.
std::string Labels(const std::string& address, const char* check) {
    std::string labels = "address=\"" + PrometheusLabelValue(address) + "\"";
    if (check) labels += std::string(",check=\"") + check + "\"";
    return labels;
}

}  // namespace

// Escapes one character at a time, so the text x"y becomes x\"y; every other byte, non-ASCII
// included, passes through unchanged.
std::string PrometheusLabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string RunsAsPrometheus(const std::vector<AddressRun>& runs, const CheckSettings& settings,
                             double startUnixSeconds) {
    const Thresholds& thresholds = settings.thresholds;
    // One vector per family, so that each family's samples can be written as a block after the
    // loop.
    std::vector<Sample> up, roundTrip, sent, lost, state;
    for (const AddressRun& run : runs) {
        const std::string& address = run.record.address;
        const ProbeStats echo = EchoStatsOf(run);
        const ProbeStats controller = ControllerStatsOf(run);
        // ran is false when the run failed or the address itself was unusable; the ping and
        // controller checks then report 0 whatever verdict is stored.
        const bool ran = run.failure.empty() && !run.record.addressProblem;
        for (const CheckEntry& entry : kCheckTable) {
            // Other checks use their stored verdict. Ping and controller are judged against the
            // warning level instead: with the defaults, 1 of 5 echoes lost is 20%, which is not
            // above 20, so 1; 2 lost is 40%, so 0.
            bool passed = run.record[entry.check].verdict == Verdict::Passed;
            if (entry.check == RunCheck::Ping)
                passed = ran && echo.sent > 0 && StateOf(echo, thresholds.echo) == State::Ok;
            if (entry.check == RunCheck::Controller)
                passed = ran && controller.sent > 0 &&
                         StateOf(controller, thresholds.controller) == State::Ok;
            up.push_back({Labels(address, entry.key), passed ? "1" : "0"});
        }
        const std::pair<const char*, const ProbeStats*> probes[] = {
            {CheckKey(RunCheck::Ping), &echo}, {CheckKey(RunCheck::Controller), &controller}};
        for (const auto& [key, stats] : probes) {
            // A probe with no answers gets no round-trip sample, but sent and lost are always
            // written, even as 0; a mean of 250 ms becomes 0.25.
            if (stats->roundTrip)
                roundTrip.push_back({Labels(address, key), Float(stats->roundTrip->meanMs / 1000)});
            sent.push_back({Labels(address, key), std::to_string(stats->sent)});
            lost.push_back({Labels(address, key), std::to_string(stats->lost)});
        }
        // The enum values are the exit codes, so the state is written as a number from 0 to 3.
        state.push_back(
            {Labels(address, nullptr), std::to_string(static_cast<int>(StateOf(run, thresholds)))});
    }
    std::string text;
    Family(text, "linkwart_up", "Prüfung im letzten Lauf bestanden (1) oder nicht (0).", up);
    Family(text, "linkwart_round_trip_seconds",
           "Mittlere Antwortzeit der beantworteten Proben im letzten Lauf, in Sekunden.",
           roundTrip);
    Family(text, "linkwart_probes_sent", "Gesendete Proben im letzten Lauf.", sent);
    Family(text, "linkwart_probes_lost", "Verlorene Proben im letzten Lauf.", lost);
    Family(text, "linkwart_state",
           "Zustand der Adresse im letzten Lauf: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.", state);
    // The only sample of this family, with no labels.
    Family(text, "linkwart_last_run_timestamp_seconds",
           "Beginn des letzten Laufs, Sekunden seit 1970-01-01 UTC.",
           {{"", Timestamp(startUnixSeconds)}});
    return text;
}

}  // namespace check
