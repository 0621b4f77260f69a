// How a cycle's probes become its sample's keys and findings: the rules the
// Dauertest and the overview's engine share, whoever sends the probes and
// however they wait for them.
//
// The query. Only the device's own reply within the wait counts; a reply to
// an earlier query that comes on that query's socket is late: dropped and
// counted, never credited, and where the cycle got no reply of its own its
// key is late_dropped. Datagrams from anyone else are strangers: dropped,
// the first few named, all counted.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "Catalogue.h"
#include "ControllerQuery.h"
#include "Finding.h"
#include "IdUDPClient.h"
#include "RunRecord.h"
#include "SeriesSample.h"

// An echo's outcome, as its sender judged it (JudgeEcho).
struct EchoOutput {
    bool replied = false;
    Finding finding;
    EchoFacts facts;
};

// The query's exchange; its key and finding come once the cycle's late
// replies are counted (QueryVerdict).
struct QueryOutput {
    bool sent = false;
    std::optional<catalogue::QueryStep> failedStep;
    catalogue::ClientFailure failure;
    TIdReceived reply;    // the device's reply in time, if any
    TIdReceived dropped;  // strangers' datagrams, named and counted
    std::chrono::steady_clock::duration elapsed{};
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    std::uint64_t lateReplies = 0;
    std::uint64_t strangers = 0;  // counted on the previous query's socket
};

// The echo's key, round trip and finding into the cycle's sample and record.
void EchoVerdict(EchoOutput output, Sample& sample, Finding& finding);
// An echo of the gateway on the way: its key and round trip. started: whether
// it was sent at all (without a thread for it, it counts as failed).
void GatewayVerdict(const EchoOutput& output, bool started, Sample& sample);
// The query's key, reply length, round trip, counts and finding. waitMs:
// the query's wait, for the texts.
void QueryVerdict(const QueryOutput& output, int waitMs, Sample& sample, Finding& finding);
// Strangers' datagrams that came during the wait, into the query's count.
void DropStrangers(const TIdReceived& received, QueryOutput& output);
