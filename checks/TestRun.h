// The test run without a window: its stages, one method each, on a run
// record. The window drives the stages itself and sets each lamp from the
// record as its stage returns; RunChecks drives them all for a program
// without a window. Every run owns its record and its datagram client, so
// runs in several threads at once share nothing.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ControllerQuery.h"
#include "IdUDPClient.h"
#include "RunRecord.h"

inline constexpr unsigned kEchoWaitMs = 1000;

class TestRun {
  public:
    explicit TestRun(RunRecord& record) : record_(record) {}

    // Every check and the address back to "not checked". The address list
    // stays.
    void Reset();
    // Reads the address table into the record.
    void ScanInterfaces();
    // True when the typed text is an address, which the record then holds
    // as read for every later step; otherwise the record holds why not and
    // the run ends here.
    bool CheckAddress(const std::string& typed);

    // The local checks and the echo, one each; the verdict is in the record
    // when they return.
    Verdict CheckWinsock();
    Verdict CheckNetwork();
    Verdict CheckInternet();
    Verdict CheckPing(unsigned waitMs = kEchoWaitMs);
    // After the echo: the way to the device from the system's tables,
    // which the echo has filled. Reads only; sends nothing.
    void ExaminePath();

    // Activates the client for the query. Where it gives no socket, the
    // controller's finding says why and the error goes on to the caller,
    // which ends the run.
    void OpenClient(TIdUDPClient& client);
    // The controller query in its two steps, so that a refused send shows
    // before the wait. The client must be active. Send returns the
    // controller's verdict so far: Failed when the send raised, NotChecked
    // otherwise.
    Verdict SendQuery(TIdUDPClient& client);
    Verdict ReceiveReply(int waitMs = kControllerWaitMs);
    // Whether the receive itself raised (not only the send before it).
    bool ReceiveFailed() const { return query_ && query_->ReceiveFailed(); }

  private:
    RunRecord& record_;
    std::optional<ControllerQuery> query_;
    std::chrono::steady_clock::time_point echoSent_;
};

// The whole run as the window makes it, stage by stage, without a window:
// the client is activated before the checks and deactivated after the query
// (an error activating it raises, and the run ends there, as in the window).
// finished, when given, is called with each check as soon as its verdict is
// in the record. Returns false when the address was refused.
bool RunChecks(RunRecord& record, TIdUDPClient& client, const std::string& address,
               const std::function<void(RunCheck)>& finished = {});
