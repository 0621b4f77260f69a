// When an overview raises its alarm for a device: a run of lost cycles of
// one probe (by default two, the Dauertest's rule for an outage), or, where
// the user asks for it, a run of round trips above a limit. One line goes to
// the event list when the alarm is raised and one when it ends, with its
// duration; a single loss raises nothing.
//
// Times are the cycles' starts, as wall-clock ms since 1970 UTC: the alarm
// starts with the first lost (or slow) cycle of its run and ends with the
// start of the next good one, as an outage does. A stretch without
// measurement ("keine Messung") breaks a run but does not end an alarm: only
// a good cycle says the device is back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "SeriesSample.h"

struct AlarmRule {
    int inARow = 2;                // 2 to 10
    std::optional<double> slowMs;  // "über N ms in Folge"; none: round trips raise nothing
};

// The rule's count within its range.
AlarmRule ClampedRule(AlarmRule rule);

enum class AlarmChange : std::uint8_t { Raised, Ended };

struct AlarmEvent {
    AlarmChange change = AlarmChange::Raised;
    Probe probe = Probe::Controller;
    bool slow = false;            // raised by round trips, not by losses
    std::int64_t wallMs = 0;      // the run's first cycle; for Ended, the good cycle's start
    std::int64_t durationMs = 0;  // Ended only
};

// One device's alarm state over both probes.
class DeviceAlarm {
  public:
    explicit DeviceAlarm(AlarmRule rule = {}) : rule_(ClampedRule(rule)) {}
    void SetRule(AlarmRule rule) { rule_ = ClampedRule(rule); }

    // One finished cycle (its start on the wall clock); the changes it made.
    std::vector<AlarmEvent> Observe(const Sample& sample, std::int64_t wallMs);

    // Whether an alarm of the probe stands now.
    bool Raised(Probe probe) const { return State(probe).raisedAtMs.has_value(); }
    bool AnyRaised() const { return Raised(Probe::Echo) || Raised(Probe::Controller); }

  private:
    struct ProbeState {
        int run = 0;  // bad cycles in a row
        std::int64_t runStartMs = 0;
        bool runSlow = false;
        std::optional<std::int64_t> raisedAtMs;
        bool raisedSlow = false;
    };
    ProbeState& State(Probe probe) { return probe == Probe::Echo ? echo_ : controller_; }
    const ProbeState& State(Probe probe) const {
        return probe == Probe::Echo ? echo_ : controller_;
    }

    AlarmRule rule_;
    ProbeState echo_;
    ProbeState controller_;
};

// The event list's line: "08:28:55 Presse 3 (192.168.0.50): Controller
// ausgefallen", "08:29:08 Presse 3 (192.168.0.50): Controller wieder
// erreichbar nach 13 s"; slow: "… Controller langsamer als 50 ms" and
// "… Controller wieder schneller als 50 ms nach 13 s".
std::string AlarmLine(const AlarmEvent& event, const WatchedDevice& device, const AlarmRule& rule);
