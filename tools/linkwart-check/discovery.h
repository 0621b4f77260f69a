// linkwart-check --discover: the search for controllers from the console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Discovery.h"

namespace check {

// Raised with every change to the document that a reader of the previous
// version could misread; a new optional member keeps it.
inline constexpr int kDiscoverSchemaVersion = 1;

struct DiscoveryOptions {
    bool help = false;
    bool json = false;
    bool large = false;  // networks larger than /20 confirmed
    double rate = discovery::kDefaultRate;
    std::vector<std::string> networks;  // CIDRs; empty: the PC's subnets
};

struct DiscoveryParse {
    std::optional<DiscoveryOptions> options;
    std::string error;  // one German line
};

// Whether the command line asks for the search.
bool WantsDiscovery(const std::vector<std::string>& arguments);
DiscoveryParse ParseDiscoverOptions(const std::vector<std::string>& arguments);
std::string DiscoveryUsageText();

// 0: a controller answered; 1: none; 3: the search could not run.
int DiscoveryExitCode(const discovery::Result& result);
// One line per responder: class, address, interface, round trip in ms,
// reply bytes in hex, MAC, maker, separated by tabs.
std::string ResultAsLines(const discovery::Result& result);
std::string ResultAsJson(const std::string& version, const discovery::Plan& plan,
                         const discovery::Result& result);

// The whole program for --discover.
int DiscoveryMain(const std::vector<std::string>& arguments, const char* version);

}  // namespace check
