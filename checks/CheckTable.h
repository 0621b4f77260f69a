// The checks of a run in one table: what each is called, which lamp and
// label show it in the window, and how its verdict shows on the lamp. The
// window, the report, the console program's output and the accessible texts
// all read it from here.
#pragma once

#include <array>
#include <cstddef>

// The checks of a run, in the order the run makes them and the window shows
// their lamps.
enum class RunCheck { Winsock, Network, Internet, Ping, Controller };
inline constexpr std::size_t kRunCheckCount = 5;

// A check's verdict.
enum class Verdict {
    NotChecked,  // not run since start-up or the last edit
    Passed,
    Failed,
    Off,  // negative without being a failure
};

// What a check's lamp shows.
enum class Lamp { Off, Green, Red };

struct CheckEntry {
    RunCheck check;
    const char* key;        // for scripts: "winsock", "network", "internet", "echo", "controller"
    const char* label;      // the lamp's label in the window
    const char* lampName;   // the window's lamp
    const char* labelName;  // the window's label beside it
    // A negative verdict: Failed, a red lamp; Off for the optional check,
    // whose lamp never turns red.
    Verdict negative;
};

inline constexpr std::array<CheckEntry, kRunCheckCount> kCheckTable{{
    {RunCheck::Winsock, "winsock", "Windows Treiber", "ALed1", "Label2", Verdict::Failed},
    {RunCheck::Network, "network", "Netzwerk angeschlossen", "ALed2", "Label3", Verdict::Failed},
    {RunCheck::Internet, "internet", "Internet verbunden", "ALed3", "Label4", Verdict::Off},
    {RunCheck::Ping, "echo", "Netzwerk Ping", "ALed4", "Label5", Verdict::Failed},
    {RunCheck::Controller, "controller", "Corvanta Controller", "ALed5", "Label8", Verdict::Failed},
}};

// Beside the optional check's label in the window, and after it in the report.
inline constexpr const char* kOptionalMark = "(optional)";
// The window's warning label for a malformed address, and the word the
// report and the console give the address's problem.
inline constexpr const char* kInvalidAddressLabel = "IP Eingabe ungültig";

constexpr const CheckEntry& EntryOf(RunCheck check) {
    return kCheckTable[static_cast<std::size_t>(check)];
}
constexpr const char* CheckLabel(RunCheck check) {
    return EntryOf(check).label;
}
constexpr const char* CheckKey(RunCheck check) {
    return EntryOf(check).key;
}

// The lamp of a verdict: green for Passed, red for Failed, off otherwise.
constexpr Lamp LampOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Passed:
            return Lamp::Green;
        case Verdict::Failed:
            return Lamp::Red;
        default:
            return Lamp::Off;
    }
}

// "off", "green", "red": the lamp for scripts.
const char* LampKey(Lamp lamp);
// "aus", "grün", "rot": the lamp in words.
const char* LampWords(Lamp lamp);
// "bestanden", "fehlgeschlagen", "aus", "nicht geprüft".
const char* VerdictWords(Verdict verdict);
