#include "TestRun.h"

#include "Interfaces.h"
#include "NetChecks.h"
#include "PathToDevice.h"
#include "dotted_decimal.h"

#include <utility>

namespace {
Verdict Record(CheckRecord& check, bool passed, Verdict negative, Finding finding) {
    check.verdict = passed ? Verdict::Passed : negative;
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
    record_.addressProblem.reset();
    record_.addressFinding = NotCheckedFinding();
    query_.reset();
}

void TestRun::ScanInterfaces() {
    record_.interfaces = ::ScanInterfaces();
}

bool TestRun::CheckAddress(const std::string& typed) {
    record_.address = typed;
    record_.ran = true;
    if (IsValidIP(typed)) {
        record_.addressProblem.reset();
        record_.addressFinding = {"Die Adresse ist gültig.", {}};
        return true;
    }
    record_.addressProblem = InvalidAddressReason(typed) + ".";
    record_.addressFinding = {*record_.addressProblem, {}};
    return false;
}

Verdict TestRun::CheckWinsock() {
    Finding finding;
    const bool ready = IsWinsockReady(finding);
    return Record(record_[RunCheck::Winsock], ready, Verdict::Failed, std::move(finding));
}

Verdict TestRun::CheckNetwork() {
    Finding finding;
    const bool present = IsNetworkPresent(finding);
    return Record(record_[RunCheck::Network], present, Verdict::Failed, std::move(finding));
}

Verdict TestRun::CheckInternet() {
    Finding finding;
    const bool connected = IsInternetConnected(finding);
    // Optional: a negative verdict leaves the lamp off, not red.
    return Record(record_[RunCheck::Internet], connected, Verdict::Off, std::move(finding));
}

Verdict TestRun::CheckPing(unsigned waitMs) {
    Finding finding;
    echoSent_ = std::chrono::steady_clock::now();
    const bool answered = PingHost(record_.address, waitMs, finding, &record_.echo);
    return Record(record_[RunCheck::Ping], answered, Verdict::Failed, std::move(finding));
}

void TestRun::ExaminePath() {
    const auto destination = os::ParseDottedDecimal(record_.address);
    if (!destination) return;
    const auto sinceEcho = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - echoSent_);
    const PathFacts facts = ReadPathToDevice(*destination, record_.interfaces.addresses, sinceEcho);
    record_.path.examined = true;
    record_.path.finding = DiagnosePath(facts, EchoForPathOf(record_));
}

Verdict TestRun::SendQuery(TIdUDPClient& client) {
    query_.emplace(client, record_.address);
    query_->Send();
    CheckRecord& check = record_[RunCheck::Controller];
    check.verdict = query_->verdict();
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
    const auto done = [&finished](RunCheck check) {
        if (finished) finished(check);
    };
    run.Reset();
    run.ScanInterfaces();
    if (!run.CheckAddress(address)) return false;
    client.SetActive(true);
    run.CheckWinsock();
    done(RunCheck::Winsock);
    run.CheckNetwork();
    done(RunCheck::Network);
    run.CheckInternet();
    done(RunCheck::Internet);
    run.CheckPing();
    run.ExaminePath();
    done(RunCheck::Ping);
    run.SendQuery(client);
    run.ReceiveReply();
    done(RunCheck::Controller);
    client.SetActive(false);
    return true;
}
