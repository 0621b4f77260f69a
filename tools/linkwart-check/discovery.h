// linkwart-check --discover: the search for controllers from the console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Discovery.h"
#include "options.h"

namespace check {

// Raised with every change to the document that a reader of the previous
// version could misread; a new optional member keeps it.
inline constexpr int kDiscoverSchemaVersion = 1;

std::string DiscoveryUsageText();

// 0: a controller answered; 1: none; 3: the search could not run.
int DiscoveryExitCode(const discovery::Result& result);
// One line per responder: class, address, interface, round trip in ms,
// reply bytes in hex, MAC, maker, separated by tabs.
std::string ResultAsLines(const discovery::Result& result);
std::string ResultAsJson(const std::string& version, const discovery::Plan& plan,
                         const discovery::Result& result);

// The whole program for --discover, with the options read.
int DiscoveryMain(const Options& options, const char* version);

}  // namespace check
