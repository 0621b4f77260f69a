// The window and linkwart-check's run judge the controller alike: for each
// of the simulator's answers, the same lamps, verdicts and findings (times
// aside), and the status the lamps call for.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "check_run.h"
#include "plugin_output.h"
#include "window_run.h"

namespace controller_test {
namespace {

struct AnswerCase {
    const char* name;
    std::vector<std::string> options;  // the simulator's
    check::State state;
};

void PrintTo(const AnswerCase& which, std::ostream* out) {
    *out << which.name;
}

std::string WithoutTimes(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\d+,\d ms)"), "X ms");
}

::Lamp LampOfWindow(const TALed& lamp) {
    if (!lamp.Value()) return ::Lamp::Off;
    return lamp.TrueColor() == clRed ? ::Lamp::Red : ::Lamp::Green;
}

class ConsoleAgreement : public WindowRun, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConsoleAgreement, SameLampsVerdictsFindingsAndTheStateTheyCallFor) {
    const AnswerCase& which = GetParam();
    Device device(which.options);
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");
    const check::AddressRun console = check::RunAddress("127.0.0.1", {}, device.Port());

    const TALed* lamps[] = {&form().ALed1, &form().ALed2, &form().ALed3, &form().ALed4,
                            &form().ALed5};
    for (std::size_t i = 0; i < kCheckTable.size(); ++i) {
        const RunCheck key = kCheckTable[i].check;
        SCOPED_TRACE(kCheckTable[i].key);
        EXPECT_EQ(LampOf(console.record[key].verdict), LampOfWindow(*lamps[i]));
        EXPECT_EQ(console.record[key].verdict, form().Record()[key].verdict);
        EXPECT_EQ(WithoutTimes(console.record[key].finding.Describe()),
                  WithoutTimes(form().Record()[key].finding.Describe()));
    }
    EXPECT_TRUE(console.failure.empty()) << console.failure;
    EXPECT_EQ(check::StateOf(console), which.state);
}

// The fake system passes every check but the controller's; Internet is on.
// Under Wine a port where nothing listens gives no error, so no answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConsoleAgreement,
    // "answering" with fixed bytes: the simulator's own answer counts the queries.
    ::testing::Values(AnswerCase{"answering", {"--reply", "2161626364"}, check::State::Ok},
                      AnswerCase{"silent", {"--silent"}, check::State::Critical},
                      AnswerCase{
                          "wrong_first_byte", {"--reply", "3F01020304"}, check::State::Critical},
                      AnswerCase{"too_short", {"--reply", "21010203"}, check::State::Critical},
                      AnswerCase{"empty", {"--empty"}, check::State::Critical},
                      AnswerCase{"too_large", {"--size", "3000"}, check::State::Critical},
                      AnswerCase{"largest_that_fits", {"--size", "2048"}, check::State::Ok}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace controller_test
