/*
 * Runs the connection checks in a fixed order on one RunRecord: the typed address, the local
 * Winsock, network and internet checks, an echo to the parsed destination, a read of the path to
 * it, then the controller query as a send and a receive. Each check writes its verdict and finding
 * into its own entry of the record before returning, so a caller can show a stage's outcome at
 * once. The parsed destination from CheckAddress gates the echo, the path and the query. echoSent_
 * ties CheckPing to ExaminePath and query_ ties SendQuery to ReceiveReply, so each pair must run
 * in that order.
 */
#include "TestRun.h"

#include "Catalogue.h"
#include "Interfaces.h"
#include "NetChecks.h"
#include "PathToDevice.h"
#include "dotted_decimal.h"

#include <utility>

namespace {
// A pass stores Passed; a failure stores the negative verdict from the check's catalogue entry, so
// how a failed check reads is set by EntryOf, not here. Returns what was stored.
Verdict Record(RunRecord& record, RunCheck which, bool passed, Finding finding) {
    CheckRecord& check = record[which];
    check.verdict = passed ? Verdict::Passed : EntryOf(which).negative;
    check.finding = std::move(finding);
    return check.verdict;
}
}  // namespace

void TestRun::Reset() {
    for (CheckRecord& check : record_.checks) check = CheckRecord{};
    record_.echo = {};
    record_.query = {};
    record_.path = {};
    record_.ran = false;
    record_.destination.reset();
    record_.addressProblem.reset();
    record_.addressFinding = NotCheckedFinding();
    // Dropping the old query makes a ReceiveReply that follows without a new SendQuery return the
    // stored verdict rather than wait on last run's query.
    query_.reset();
}

void TestRun::ScanInterfaces() {
    record_.interfaces = ::ScanInterfaces();
}

bool TestRun::CheckAddress(const std::string& typed) {
    record_.address = typed;
    record_.ran = true;
    // Left empty when parsing fails; the echo, path and query stages test it and skip their work.
    record_.destination = os::ParseDottedDecimal(typed);
    if (record_.destination) {
        record_.addressProblem.reset();
        record_.addressFinding = {"Die Adresse ist gültig.", {}};
        return true;
    }
    // The same text, with its full stop, serves as both the problem and the address finding, so
    // both read alike.
    record_.addressProblem = InvalidAddressReason(typed) + ".";
    record_.addressFinding = {*record_.addressProblem, {}};
    return false;
}

Verdict TestRun::CheckWinsock() {
    Finding finding;
    const bool ready = IsWinsockReady(finding);
    return Record(record_, RunCheck::Winsock, ready, std::move(finding));
}

Verdict TestRun::CheckNetwork() {
    Finding finding;
    const bool present = IsNetworkPresent(finding);
    return Record(record_, RunCheck::Network, present, std::move(finding));
}

Verdict TestRun::CheckInternet() {
    Finding finding;
    const bool connected = IsInternetConnected(finding);
    return Record(record_, RunCheck::Internet, connected, std::move(finding));
}

Verdict TestRun::CheckPing(unsigned waitMs) {
    Finding finding;
    // Taken before the branch, so it is set even when no echo goes out; ExaminePath measures the
    // time since this point.
    echoSent_ = std::chrono::steady_clock::now();
    bool answered = false;
    // Without a destination the echo is not sent: answered stays false, so the check gets its
    // negative verdict with the EchoNotSent finding.
    if (record_.destination)
        answered = PingHost(*record_.destination, waitMs, finding, &record_.echo);
    else
        finding = catalogue::EchoNotSent();
    return Record(record_, RunCheck::Ping, answered, std::move(finding));
}

void TestRun::ExaminePath() {
    if (!record_.destination) return;
    const auto sinceEcho = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - echoSent_);
    const std::vector<LocalAddress>& addresses = record_.interfaces.addresses;
    record_.path.facts = ReadPathToDevice(*record_.destination, addresses, sinceEcho);
    record_.path.examined = true;
    // The diagnosis gets the facts just read, the local addresses and the echo's outcome from the
    // record.
    record_.path.finding = DiagnosePath(record_.path.facts, addresses, EchoForPathOf(record_));
}

void TestRun::OpenClient(TIdUDPClient& client) {
    try {
        client.SetActive(true);
    } catch (const EIdNoSocketError& error) {
        // Not checked: the lamp stays off, only its finding tells.
        record_[RunCheck::Controller].finding = catalogue::QueryNoSocket(error.Why());
        // The controller's verdict is left as it was; the rethrow ends RunChecks before any check
        // runs.
        throw;
    }
}

Verdict TestRun::SendQuery(TIdUDPClient& client) {
    CheckRecord& check = record_[RunCheck::Controller];
    if (!record_.destination) return check.verdict;  // the address was refused: nothing to send
    // Replaces any earlier query, so a later ReceiveReply waits on this one.
    query_.emplace(client, record_.address, *record_.destination);
    query_->Send();
    check.verdict = query_->verdict();
    // On a send that did not fail, the verdict is NotChecked and the finding left alone; the
    // receive sets it.
    if (check.verdict == Verdict::Failed) check.finding = query_->finding();
    record_.query = query_->facts();
    return check.verdict;
}

Verdict TestRun::ReceiveReply(int waitMs) {
    CheckRecord& check = record_[RunCheck::Controller];
    if (!query_) return check.verdict;  // nothing was sent
    query_->Receive(waitMs);
    check.verdict = query_->verdict();
    check.finding = query_->finding();
    record_.query = query_->facts();
    return check.verdict;
}

bool RunChecks(RunRecord& record, TIdUDPClient& client, const std::string& address,
               const std::function<void(RunCheck)>& finished) {
    TestRun run(record);
    // Wraps the optional callback so each stage can report without testing it first.
    const auto done = [&finished](RunCheck check) {
        if (finished) finished(check);
    };
    run.Reset();
    run.ScanInterfaces();
    // A refused address ends the run before the client is activated, so there is nothing to
    // deactivate.
    if (!run.CheckAddress(address)) return false;
    run.OpenClient(client);
    run.CheckWinsock();
    done(RunCheck::Winsock);
    run.CheckNetwork();
    done(RunCheck::Network);
    run.CheckInternet();
    done(RunCheck::Internet);
    run.CheckPing();
    run.ExaminePath();
    // Reported only after ExaminePath, so the path facts are in the record when Ping is announced.
    done(RunCheck::Ping);
    run.SendQuery(client);
    run.ReceiveReply();
    done(RunCheck::Controller);
    client.SetActive(false);
    return true;
}
