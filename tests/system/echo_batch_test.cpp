// Echoes in batches with the real Linux socket, to loopback addresses only:
// each request gets its own answer, from its own destination, whatever the
// order they come in; a forgotten request's answer is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "dotted_decimal.h"
#include "echo_batch.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects until every awaited ticket has its answer or the wait is over.
std::map<os::EchoTicket, os::EchoArrival> CollectFor(os::EchoBatch& batch, std::size_t awaited,
                                                     std::chrono::milliseconds wait) {
    // Polls in 50 ms slices until answers hold `awaited` distinct tickets or the wait is over. The
    // wait can therefore overrun by up to one slice.
    std::map<os::EchoTicket, os::EchoArrival> answers;
    const auto deadline = Clock::now() + wait;
    while (answers.size() < awaited && Clock::now() < deadline) {
        for (os::EchoArrival& arrival : batch.Collect(50ms)) {
            // A ticket that arrives a second time fails the test, but its later arrival still
            // replaces the earlier one.
            EXPECT_FALSE(answers.contains(arrival.ticket)) << "one answer per request";
            answers[arrival.ticket] = arrival;
        }
    }
    return answers;
}

TEST(EchoBatch, EachRequestGetsTheAnswerOfItsOwnDestination) {
    os::EchoBatch batch;
    std::map<os::EchoTicket, os::IPAddr> sentTo;
    for (int i = 1; i <= 20; ++i) {
        const os::IPAddr destination = *os::ParseDottedDecimal("127.0.87." + std::to_string(i));
        const os::EchoSent sent = batch.Send(destination, 1000);
        // With no permitted ICMP socket, the test is skipped rather than failed.
        if (sent.failed && sent.failed->outcome == os::EchoOutcome::NotPermitted)
            GTEST_SKIP() << "no ICMP socket for this user here (ping_group_range, CAP_NET_RAW)";
        ASSERT_FALSE(sent.failed) << "outcome " << static_cast<int>(sent.failed->outcome);
        // Ticket 0 is never a valid ticket, so a real send must give another value.
        ASSERT_NE(sent.ticket, 0u);
        sentTo[sent.ticket] = destination;
    }
    const auto answers = CollectFor(batch, sentTo.size(), 2000ms);
    ASSERT_EQ(answers.size(), sentTo.size());
    for (const auto& [ticket, arrival] : answers) {
        ASSERT_TRUE(sentTo.contains(ticket));
        EXPECT_EQ(arrival.result.outcome, os::EchoOutcome::Replied);
        EXPECT_EQ(arrival.result.from, sentTo[ticket]);
    }
    // Every ticket already has its answer, so a further 100 ms must bring nothing.
    EXPECT_TRUE(batch.Collect(100ms).empty()) << "nothing answers twice";
}

TEST(EchoBatch, AForgottenRequestsAnswerIsDropped) {
    os::EchoBatch batch;
    const os::EchoSent forgotten = batch.Send(*os::ParseDottedDecimal("127.0.87.1"), 1000);
    if (forgotten.failed && forgotten.failed->outcome == os::EchoOutcome::NotPermitted)
        GTEST_SKIP() << "no ICMP socket for this user here (ping_group_range, CAP_NET_RAW)";
    // Forget comes before any Collect, so the answer to this request, when it arrives, must be
    // dropped.
    batch.Forget(forgotten.ticket);
    const os::EchoSent kept = batch.Send(*os::ParseDottedDecimal("127.0.87.2"), 1000);
    // Two tickets are awaited but only one can answer, so this runs the full 500 ms and gives the
    // forgotten answer time to arrive.
    const auto answers = CollectFor(batch, 2, 500ms);
    EXPECT_FALSE(answers.contains(forgotten.ticket));
    EXPECT_TRUE(answers.contains(kept.ticket));
}

}  // namespace
