// The controller query's exchange without a lamp: one query datagram, one
// wait for the device's reply, and the verdict with its finding and facts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "Catalogue.h"
#include "ControllerProtocol.h"
#include "IdUDPClient.h"
#include "RunRecord.h"

inline constexpr int kControllerPort = controller_protocol::kPort;
inline constexpr std::uint8_t kControllerQuery = controller_protocol::kQuery;
inline constexpr std::size_t kControllerBufferSize = controller_protocol::kBufferSize;
inline constexpr int kControllerWaitMs = controller_protocol::kWaitMs;

// What the datagram client raised, as the catalogue words it.
catalogue::ClientFailure FailureOf(const std::exception& error);

class ControllerQuery {
  public:
    // The query goes to address at the client's port; the client must be
    // active. destination: the address as read once for the run.
    ControllerQuery(TIdUDPClient& client, std::string address, os::IPAddr destination);

    // Sends the query byte. false when the send raised: the verdict is then
    // Failed already, and the receive still waits.
    bool Send();
    // Waits up to waitMs after the send for the device's reply. Passed for
    // a reply of at least five bytes beginning with "!", Failed when the
    // send or the receive raised, Off otherwise.
    Verdict Receive(int waitMs = kControllerWaitMs);

    Verdict verdict() const { return verdict_; }
    bool ReceiveFailed() const { return receiveFailed_; }
    const Finding& finding() const { return finding_; }
    const QueryFacts& facts() const { return facts_; }

  private:
    void Fail(catalogue::QueryStep step, const catalogue::ClientFailure& failure);

    TIdUDPClient& client_;
    std::string address_;
    os::Endpoint device_;
    Verdict verdict_ = Verdict::NotChecked;
    bool receiveFailed_ = false;
    Finding finding_;
    QueryFacts facts_;
    std::chrono::steady_clock::time_point sent_;
};
