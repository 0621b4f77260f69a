// The program's own main.
#pragma once

#include <string>

// Initialise, title, create the main form, run. socketsLibrary names the
// library the window's datagram client starts the sockets layer from; empty
// for the system's own.
int LinkwartMain(const std::string& socketsLibrary = std::string());
