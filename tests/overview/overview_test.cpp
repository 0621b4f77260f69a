// The overview's device list as pasted and saved, and when its alarm rings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "Alarm.h"
#include "DeviceList.h"
#include "test_time_zone.h"

namespace {

struct PasteCase {
    const char* name;
    std::string text;
    std::vector<WatchedDevice> existing;
    std::vector<WatchedDevice> added;
    std::vector<DeviceLineProblem> problems;
};

void PrintTo(const PasteCase& c, std::ostream* out) {
    *out << c.name;
}

class PastedLines : public testing::TestWithParam<PasteCase> {};

TEST_P(PastedLines, AddWhatIsGoodAndNameWhatIsNot) {
    const PasteCase& c = GetParam();
    const DeviceLines lines = ParseDeviceLines(c.text, c.existing);
    EXPECT_EQ(lines.devices, c.added);
    EXPECT_EQ(lines.problems, c.problems);
}

const WatchedDevice kPress{"Presse 3", "192.168.0.50"};

INSTANTIATE_TEST_SUITE_P(
    Cases, PastedLines,
    testing::Values(
        // Good lines, a duplicate, a malformed address and an empty line together.
        PasteCase{"Mixed",
                  "Presse 3;192.168.0.50\r\n192.168.0.51\r\n\r\nSäge\t192.168.0.52\r\n"
                  "Presse 3b;192.168.0.50\r\nStanze;192.168.0.300\r\n",
                  {},
                  {kPress, {"", "192.168.0.51"}, {"Säge", "192.168.0.52"}},
                  {{5, "Zeile 5: 192.168.0.50 steht schon in der Liste."},
                   {6, "Zeile 6: '192.168.0.300' ist keine IPv4-Adresse."}}},
        PasteCase{"AlreadyListed",
                  "192.168.0.50\n",
                  {kPress},
                  {},
                  {{1, "Zeile 1: 192.168.0.50 steht schon in der Liste."}}},
        // Either order; quotes as a spreadsheet writes them; the header of a list file.
        PasteCase{"AddressFirstAndQuoted",
                  "name;adresse\n192.168.0.60;\"Band; Station 2\"\n\"SPS \"\"Nord\"\"\";10.0.0.1\n",
                  {},
                  {{"Band; Station 2", "192.168.0.60"}, {"SPS \"Nord\"", "10.0.0.1"}},
                  {}},
        PasteCase{"NotADevice",
                  "0.0.0.0\n255.255.255.255\n224.0.0.1\n",
                  {},
                  {},
                  {{1, "Zeile 1: '0.0.0.0' ist keine Geräteadresse."},
                   {2, "Zeile 2: '255.255.255.255' ist keine Geräteadresse."},
                   {3, "Zeile 3: '224.0.0.1' ist keine Geräteadresse."}}},
        PasteCase{"OpenQuoteAndNameOnly",
                  "\"Presse;192.168.0.50\nPresse 4\n",
                  {},
                  {},
                  {{1, "Zeile 1: Ein Anführungszeichen wird nicht geschlossen."},
                   {2, "Zeile 2: 'Presse 4' ist keine IPv4-Adresse."}}},
        PasteCase{"NothingButBlanks", " \n\n;;\n\t\n", {}, {}, {}},
        // Leading zeros and a byte order mark: the list keeps the plain form.
        PasteCase{"Normalised",
                  "\xEF\xBB\xBF"
                  "192.168.000.050\n",
                  {},
                  {{"", "192.168.0.50"}},
                  {}}),
    [](const testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

TEST(DeviceListFile, ReadsBackWhatItWrote) {
    const std::vector<WatchedDevice> devices{
        kPress, {"", "10.0.0.2"}, {"Band; \"Süd\"", "10.0.0.3"}, {" Rand ", "10.0.0.4"}};
    const std::string file = DeviceListFile(devices);
    EXPECT_EQ(file.substr(0, 14), "name;adresse\r\n");
    const DeviceLines back = ParseDeviceLines(file, {});
    EXPECT_TRUE(back.problems.empty());
    ASSERT_EQ(back.devices.size(), devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(back.devices[i].address, devices[i].address);
    EXPECT_EQ(back.devices[2].name, devices[2].name);
    // Spaces around a name are no part of it once read back.
    EXPECT_EQ(back.devices[3].name, "Rand");
}

// ---- The alarm ----------------------------------------------------------------

// One cycle a second from 08:28:50 (UTC), 'o' answered in 2 ms, 'x' lost,
// 's' answered in 80 ms, '|' a gap before the next cycle (at the same place
// in both); the same pattern for both probes unless the controller has its own.
struct AlarmCase {
    const char* name;
    AlarmRule rule;
    std::string echo;
    std::string controller;
    std::vector<std::string> lines;  // the event list's lines, in order
};

void PrintTo(const AlarmCase& c, std::ostream* out) {
    *out << c.name;
}

class Alarms : public testing::TestWithParam<AlarmCase> {
  protected:
    static void SetUpTestSuite() {
        // Clock times in UTC, whatever the machine's zone.
        SetTestTimeZone("UTC0");
    }
};

TEST_P(Alarms, RingOncePerOutageAndSayHowLong) {
    const AlarmCase& c = GetParam();
    const WatchedDevice device = kPress;
    DeviceAlarm alarm(c.rule);
    const std::int64_t start = ((20'800LL * 24 + 8) * 3600 + 28 * 60 + 50) * 1000;
    std::vector<std::string> lines;
    std::size_t cycle = 0;
    bool gap = false;
    const std::string& controller = c.controller.empty() ? c.echo : c.controller;
    ASSERT_EQ(controller.size(), c.echo.size()) << "a cycle in each pattern per position";
    for (std::size_t i = 0; i < c.echo.size(); ++i) {
        if (c.echo[i] == '|') {
            gap = true;
            continue;
        }
        Sample sample;
        sample.echo = c.echo[i] == 'x' ? EchoKey::TimedOut : EchoKey::Replied;
        sample.echoMs = c.echo[i] == 's' ? 80 : 2;
        const char k = controller[i];
        sample.controller = k == 'x' ? ControllerKey::NoReply : ControllerKey::Accepted;
        sample.controllerMs = k == 's' ? 80 : 2;
        sample.gapBefore = gap ? Gap::Pause : Gap::None;
        gap = false;
        const std::int64_t wall = start + static_cast<std::int64_t>(cycle++) * 1000;
        for (const AlarmEvent& event : alarm.Observe(sample, wall))
            lines.push_back(AlarmLine(event, device, c.rule));
    }
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Alarms,
    testing::Values(
        AlarmCase{"SingleLossRaisesNothing", {}, "ooxooxo", "", {}},
        AlarmCase{"ControllerOutage",
                  {},
                  "oooooooooo",
                  "ooxxxxooxo",
                  {"08:28:52 Presse 3 (192.168.0.50): Controller ausgefallen",
                   "08:28:56 Presse 3 (192.168.0.50): Controller wieder erreichbar nach 4 s"}},
        AlarmCase{"BothProbes",
                  {},
                  "oxxoo",
                  "",
                  {"08:28:51 Presse 3 (192.168.0.50): Echo ausgefallen",
                   "08:28:51 Presse 3 (192.168.0.50): Controller ausgefallen",
                   "08:28:53 Presse 3 (192.168.0.50): Echo wieder erreichbar nach 2 s",
                   "08:28:53 Presse 3 (192.168.0.50): Controller wieder erreichbar nach 2 s"}},
        AlarmCase{"ThreeInARowAsked",
                  {3, {}},
                  "oooooooo",
                  "oxxoxxxo",
                  {"08:28:54 Presse 3 (192.168.0.50): Controller ausgefallen",
                   "08:28:57 Presse 3 (192.168.0.50): Controller wieder erreichbar nach 3 s"}},
        // Losses on both sides of a gap are no run; an alarm outlasts a gap.
        AlarmCase{"GapBreaksARun", {}, "oo|oo", "ox|xo", {}},
        AlarmCase{"AlarmOutlastsAGap",
                  {},
                  "ooo|oo",
                  "oxx|xo",
                  {"08:28:51 Presse 3 (192.168.0.50): Controller ausgefallen",
                   "08:28:54 Presse 3 (192.168.0.50): Controller wieder erreichbar nach 3 s"}},
        AlarmCase{
            "SlowReplies",
            {2, 50.0},
            "oooooo",
            "ossoso",
            {"08:28:51 Presse 3 (192.168.0.50): Controller langsamer als 50 ms",
             "08:28:53 Presse 3 (192.168.0.50): Controller wieder schneller als 50 ms nach 2 s"}},
        // Out of range, the count is held to 2 to 10.
        AlarmCase{"CountClamped", {1, {}}, "ooooo", "oxooo", {}}),
    [](const testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

}  // namespace
