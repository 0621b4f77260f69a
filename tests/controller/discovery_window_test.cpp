// The window "Geräte suchen" beside the main window, on both systems, with
// the search on the fake system's scripted network (the real search runs in
// the tests' own namespaces, tests/check/discovery_test.py): how it opens,
// what it lists and in which order, cancelling, and what a row does for the
// main window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ContinuousTestForm.h"
#include "DiscoveryCatalogue.h"
#include "DiscoveryForm.h"
#include "Unit1.h"
#include "dotted_decimal.h"
#include "fake_discovery.h"
#include "harness.h"
#include "window_run.h"

namespace controller_test {
namespace {

std::uint32_t A(const char* text) {
    return *os::ParseDottedDecimal(text);
}

std::vector<TDiscoveryForm*> DiscoveryWindows() {
    std::vector<TDiscoveryForm*> windows;
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* window = dynamic_cast<TDiscoveryForm*>(form)) windows.push_back(window);
    return windows;
}

// The main window on a PC with one subnet, 198.18.1.0/24 on eth0, in which
// a controller answers at .10, another after 900 ms at .13, a device with
// another reply at .11, a host answers ARP only at .12, a stranger answers
// .20's query from another address, and a controller from another subnet
// answers the broadcast.
class DiscoveryWindow : public WindowRun {
  protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped()) return;
        os::fake::State& system = os::fake::Current();
        system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                             os::fake::Row(2, "198.18.1.1")};
        system.interfaceNames = {{1, "lo"}, {2, "eth0"}};
        os::fake::ResetDiscovery();
        auto& net = os::fake::CurrentDiscovery();
        net.hosts[A("198.18.1.10")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
        net.hosts[A("198.18.1.11")] = {{'?', 1}, {}, {}, 11080};
        net.hosts[A("198.18.1.13")] = {
            {'!', 5, 6, 7, 8}, std::chrono::milliseconds(900), {}, 11080};
        net.hosts[A("198.18.1.20")] = {{'!', 1, 2, 3, 4}, {}, A("198.18.1.250"), 11080};
        net.hosts[A("198.18.1.21")] = {{'!', 1, 2, 3, 4}, {}, {}, 40000};
        net.broadcastAnswers[A("192.168.5.7")] = {{'!', 9, 9, 9, 9}, {}, {}, 11080};
        os::NeighbourEntry arp;
        arp.address = A("198.18.1.12");
        arp.interfaceIndex = 2;
        arp.state = os::NeighbourState::Reachable;
        arp.mac = std::array<std::uint8_t, 6>{2, 0, 0x5e, 0, 0, 12};
        net.neighbours.entries.push_back(arp);
        form().Show();
        harness::PumpMessagesFor(50);
    }
    void TearDown() override {
        for (TForm* open : TApplication::Instance().Forms()) open->Close();
        harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
        harness::PumpMessagesFor(100);
        os::fake::ResetDiscovery();
        WindowRun::TearDown();
    }

    TDiscoveryForm& OpenByKeys() {
        harness::PressKey(form(), 'F', ssCtrl);
        if (!harness::PumpMessagesUntil([] { return !DiscoveryWindows().empty(); }, 5000))
            throw std::runtime_error("Ctrl+F opened no search window");
        return *DiscoveryWindows().front();
    }
    bool WaitForEnd(const TDiscoveryForm& window) {
        return harness::PumpMessagesUntil([&] { return window.LastResult().has_value(); }, 20000);
    }
};

TEST_F(DiscoveryWindow, ListsEachResponderInItsClassControllersFirst) {
    const std::vector<std::string> captions =
        harness::OpenContextMenuAt(form().Label5, false, "Geräte suchen…\tStrg+F");
    ASSERT_FALSE(captions.empty());
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return DiscoveryWindows().size() == 1; }, 5000))
        << "the menu item opened no window";
    TDiscoveryForm& window = *DiscoveryWindows().front();
    EXPECT_EQ(window.Caption(), "Linkwart – Geräte suchen");
    EXPECT_TRUE(window.Resizable());
    ASSERT_TRUE(WaitForEnd(window)) << "the search did not end";

    std::vector<std::vector<std::string>> shown;
    for (const std::vector<std::string>& row : window.ResultList.Rows())
        shown.push_back({row.at(0), row.at(1), row.at(2), row.at(4), row.at(5)});
    const std::vector<std::vector<std::string>> expected{
        {"198.18.1.10", "Controller", "198.18.1.0/24 an eth0", "5 Bytes: 21 01 02 03 04", ""},
        {"198.18.1.13", "Controller", "198.18.1.0/24 an eth0", "5 Bytes: 21 05 06 07 08", ""},
        {"198.18.1.11", "antwortet anders", "198.18.1.0/24 an eth0", "2 Bytes: 3F 01", ""},
        {"198.18.1.12", "erreichbar, ohne Controller-Antwort", "198.18.1.0/24 an eth0", "",
         "02:00:5e:00:00:0c"},
        {"192.168.5.7", "anderes Netz: " + catalogue::DiscoveryForeignHint("192.168.5.0/24"),
         "192.168.5.0/24 an eth0", "5 Bytes: 21 09 09 09 09", ""}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(window.StatusLabel.Caption(), "253 von 253 Adressen gefragt");
    EXPECT_EQ(window.ResultList.ColumnCaptions(),
              (std::vector<std::string>{"Adresse", "Art", "Netz", "Antwortzeit", "Antwort", "MAC",
                                        "Hersteller"}));
    EXPECT_EQ(window.CancelButton.Caption(), "Neu suchen");

    // "Liste kopieren": the same rows as text.
    window.CopyListClick();
    const std::string list = Clipboard().AsText();
    EXPECT_EQ(list, window.ListText());
    EXPECT_NE(list.find("198.18.1.13\tController\t198.18.1.0/24 an eth0\t"), std::string::npos)
        << list;

    // Ctrl+F again: the same window, in front.
    EXPECT_EQ(&OpenByKeys(), &window);
    EXPECT_EQ(DiscoveryWindows().size(), 1u);
}

TEST_F(DiscoveryWindow, CancelStopsAtOnceAndKeepsWhatWasFound) {
    os::fake::CurrentDiscovery().hosts[A("198.18.1.2")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(
        harness::PumpMessagesUntil([&] { return !window.ResultList.Rows().empty(); }, 5000));
    window.CancelButton.Click();
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return window.LastResult().has_value(); }, 2000))
        << "cancelling took more than two seconds";
    EXPECT_TRUE(window.LastResult()->cancelled);
    EXPECT_FALSE(window.ResultList.Rows().empty()) << "what was found is kept";
    EXPECT_EQ(window.ResultList.Rows().front().front(), "198.18.1.2");
    EXPECT_EQ(window.CancelButton.Caption(), "Neu suchen");
}

class DiscoveryWindowRow : public DiscoveryWindow, public ::testing::WithParamInterface<bool> {};

// Double-click or Enter: the address into the main window's box as typed
// (the lamps clear), the main window in front.
TEST_P(DiscoveryWindowRow, PutsItsAddressIntoTheMainWindow) {
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    harness::ActivateListRow(window.ResultList, 1, GetParam());
    EXPECT_TRUE(
        harness::PumpMessagesUntil([this] { return form().Edit1.Text() == "198.18.1.13"; }, 5000))
        << form().Edit1.Text();
    EXPECT_TRUE(
        harness::PumpMessagesUntil([this] { return harness::IsActiveWindow(form()); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Input, DiscoveryWindowRow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Enter" : "DoubleClick"; });

TEST_F(DiscoveryWindow, RowMenuOpensADauertestForItsAddress) {
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    window.ResultList.SetItemIndex(0);
    window.ContinuousTestClick();
    bool opened = false;
    harness::PumpMessagesUntil(
        [&] {
            for (TForm* open : TApplication::Instance().Forms())
                if (auto* test = dynamic_cast<TContinuousTestForm*>(open))
                    opened = test->Address() == "198.18.1.10";
            return opened;
        },
        5000);
    EXPECT_TRUE(opened);
}

TEST_F(DiscoveryWindow, LargeSubnetIsAskedOnlyOnceConfirmed) {
    // A /19: 8190 hosts, more than a /20's 4094.
    os::fake::Current().table.rows[1] = os::fake::Row(2, "198.18.1.1", "255.255.224.0");
    std::vector<std::string> questions;
    TApplication::Instance().OnConfirm = [&](const std::string& text) {
        questions.push_back(text);
        return false;
    };
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    TApplication::Instance().OnConfirm = nullptr;
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("198.18.0.0/19"), std::string::npos) << questions[0];
    EXPECT_EQ(window.LastResult()->total, 0u) << "declined, so nothing asked";
}

TEST_F(DiscoveryWindow, LargeSubnetsEstimateCountsTheNeighbourTable) {
    // A /19 with a neighbour table of 1024 entries, 100 in use: room for 796
    // new entries every six seconds, so the 8189 hosts take about 59 s, not
    // the 15 s the rate alone gives. linkwart-check --discover says the same
    // for the same table (tests/check/check_logic_test.cpp).
    os::fake::Current().table.rows[1] = os::fake::Row(2, "198.18.1.1", "255.255.224.0");
    os::fake::CurrentDiscovery().neighbours.limit = 1024;
    os::fake::CurrentDiscovery().neighbours.inUse = 100;
    std::vector<std::string> questions;
    TApplication::Instance().OnConfirm = [&](const std::string& text) {
        questions.push_back(text);
        return false;
    };
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    TApplication::Instance().OnConfirm = nullptr;
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "Das Netz 198.18.0.0/19 hat 8189 Adressen; die Suche dauert etwa 59 s.");
}

}  // namespace
}  // namespace controller_test
