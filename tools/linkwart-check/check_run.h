// One address checked as the window checks it, as plain data: the console
// program prints it, the monitoring status is derived from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Finding.h"

namespace check {

// What the window's lamp of a check shows after the run.
enum class Lamp { Off, Green, Red };

// The checks in the window's lamp order.
enum class CheckKey { Winsock, Network, Internet, Echo, Controller };

struct CheckResult {
    CheckKey key = CheckKey::Winsock;
    std::string label;  // the lamp's label in the window
    Lamp lamp = Lamp::Off;
    bool checked = false;
    std::string verdict;  // "bestanden", "fehlgeschlagen", "aus", "nicht geprüft"
    Finding finding;
    // Round trip of the echo or the query when an answer came.
    std::optional<double> roundTripMs;
};

struct InterfaceResult {
    std::string caption;                 // "Schnittstelle" or "Mehrfachschnittstellen"
    std::vector<std::string> addresses;  // as the window lists them
    bool several = false;
    std::string warning;  // shown with several interfaces; empty otherwise
    Finding finding;
};

struct AddressRun {
    std::string address;         // as given
    std::string addressProblem;  // why the address was refused; empty when valid
    std::string failure;         // why the run could not go on (no socket); empty when it ran
    std::vector<CheckResult> checks;
    InterfaceResult interfaces;
    std::string report;  // the text of "Bericht kopieren"
};

// Runs every check for one address, as one press of "Starten" does. Safe to
// call from several threads at once: each call has its own sockets.
AddressRun RunAddress(const std::string& address);

// "winsock", "network", "internet", "echo", "controller".
std::string KeyName(CheckKey key);
// "off", "green", "red".
std::string LampName(Lamp lamp);

}  // namespace check
