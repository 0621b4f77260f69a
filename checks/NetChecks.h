// The checks of the test run. Each returns a verdict and raises nothing; the
// forms with a Finding also say what the check saw.
#pragma once

#include <chrono>
#include <string>

#include "Finding.h"
#include "RunRecord.h"

// Four groups of one to three decimal digits, each at most 255, separated by
// single full stops. Leading zeros are decimal: 010 is 10.
bool IsValidIP(const std::string& address);
// Which rule the text breaks, such as "Gruppe 4: 256 ist größer als 255";
// empty for a valid address.
std::string InvalidAddressReason(const std::string& address);

// True unless the sockets layer reports itself unusable.
bool IsWinsockReady();
bool IsWinsockReady(Finding& finding);

// True when the system reports a network.
bool IsNetworkPresent();
bool IsNetworkPresent(Finding& finding);

// True when the system reports an Internet connection.
bool IsInternetConnected();
bool IsInternetConnected(Finding& finding);

// True when the device itself answered one ICMP echo request within the wait.
bool PingHost(const std::string& address, unsigned timeoutMs);
// facts, when given, receives the echo's numbers.
bool PingHost(const std::string& address, unsigned timeoutMs, Finding& finding,
              EchoFacts* facts = nullptr);
// The same for an address already read (network byte order).
bool PingHost(os::IPAddr destination, unsigned timeoutMs, Finding& finding,
              EchoFacts* facts = nullptr);
// What PingHost makes of an echo's result that took elapsed from the send,
// for callers that send the echo themselves.
bool JudgeEcho(const os::EchoResult& result, unsigned timeoutMs,
               std::chrono::steady_clock::duration elapsed, Finding& finding,
               EchoFacts* facts = nullptr);
