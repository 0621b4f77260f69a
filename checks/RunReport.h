// The texts drawn from a run record: the plain-text report for the clipboard
// and a ticket, and the lamps' states in words for a screen reader.
#pragma once

#include <ctime>
#include <string>

#include "RunRecord.h"

// Who wrote the report, when and where.
struct ReportHeader {
    std::string program;  // name and version
    std::string time;     // LocalTimeText
    std::string computer;
};

std::string BuildReport(const RunRecord& record, const ReportHeader& header);

// ISO 8601 with the offset from UTC, such as 2026-12-11T14:03:22+01:00.
std::string LocalTimeText(std::time_t when);

// A check lamp's state as a screen reader says it: "grün, bestanden",
// "rot, fehlgeschlagen", "aus".
std::string CheckLampWords(Verdict verdict);
// The interface lamp's: "aus" before the scan, "grün", "blinkt rot".
std::string InterfaceLampWords(const InterfaceRecord& interfaces);

// The caption of the interface display: "Schnittstelle" or
// "Mehrfachschnittstellen", and the warning shown with the latter.
const char* InterfaceCaption(bool severalInterfaces);
inline constexpr const char* kSeveralInterfacesWarning = "Paketweiterleitung evtl. unsicher!";
