// Series made from known samples, for the tests of the statistics, the
// chart's columns and the texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Series.h"

namespace series_test {

// A cycle at timeMs whose probes were answered (with these round trips) or
// lost. Its wall clock is the series' start plus timeMs, as when the clock
// runs evenly; a lost cycle waited the full second, an answered one 10 ms.
inline CycleRecord Cycle(const Series& series, std::int64_t timeMs, bool echoAnswered,
                         bool controllerAnswered, float echoMs = 1.0f, float controllerMs = 2.0f,
                         Gap gap = Gap::None) {
    CycleRecord cycle;
    Sample& sample = cycle.sample;
    sample.timeMs = timeMs;
    sample.gapBefore = gap;
    sample.echo = echoAnswered ? EchoKey::Replied : EchoKey::TimedOut;
    sample.echoMs = echoAnswered ? echoMs : 0.0f;
    sample.controller = controllerAnswered ? ControllerKey::Accepted : ControllerKey::NoReply;
    sample.controllerMs = controllerAnswered ? controllerMs : 0.0f;
    sample.replyLength = controllerAnswered ? 5 : 0;
    cycle.number = series.Cycles() + 1;
    cycle.endMs = timeMs + (echoAnswered && controllerAnswered ? 10 : 1000);
    cycle.wallMs = series.StartWallMs() + timeMs;
    return cycle;
}

// A probe's results as text: '+' answered, '-' lost, one cycle a second;
// '|' a pause of a minute before the next cycle.
struct Pattern {
    std::vector<bool> answered;
    std::vector<std::int64_t> timesMs;
    std::vector<bool> gapBefore;
};

inline Pattern ReadPattern(const std::string& text) {
    Pattern pattern;
    std::int64_t time = 0;
    bool gap = false;
    for (const char c : text) {
        if (c == '|') {
            time += 60000;
            gap = true;
            continue;
        }
        pattern.answered.push_back(c == '+');
        pattern.timesMs.push_back(time);
        pattern.gapBefore.push_back(gap);
        time += 1000;
        gap = false;
    }
    return pattern;
}

}  // namespace series_test
