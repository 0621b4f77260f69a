// The plain-text report of what the PC saw, for the clipboard and a ticket.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "Finding.h"
#include "vcl.h"

// What a lamp shows: on or off, its on-colour, blinking or steady.
struct LampState {
    bool on = false;
    TColor color = clLime;
    bool blink = false;
};

// The verdict of one check as words: "bestanden", "fehlgeschlagen", "aus",
// "nicht geprüft".
std::string VerdictWords(LampState lamp, bool checked);
// The lamp's state as a screen reader says it: "grün, bestanden",
// "rot, fehlgeschlagen", "aus", "blinkt rot"; without the verdict for a
// lamp that shows no check.
std::string LampStateWords(LampState lamp, bool checkLamp);

// Each line of the address table with its interface; with three or more
// lines, why that counts as several interfaces.
Finding InterfacesFinding(const TStringList& lines);

// ISO 8601 with the offset from UTC, such as 2026-12-11T14:03:22+01:00.
std::string LocalTimeText(std::time_t when);

struct ReportCheck {
    std::string label;
    std::string verdict;  // VerdictWords
    Finding finding;
};

struct ReportContent {
    std::string program;  // name and version
    std::string time;
    std::string computer;
    std::string address;         // as typed
    bool runSinceEdit = false;   // a run since start-up or the last edit
    std::string addressProblem;  // why the address was refused; empty when it was not
    std::vector<ReportCheck> checks;
    bool interfacesScanned = false;
    std::string interfaceCaption;  // "Schnittstelle" or "Mehrfachschnittstellen"
    std::string addresses;         // as the window lists them
    Finding interfaces;
    std::string warning;  // the warning when it is shown
};

std::string BuildReport(const ReportContent& content);
