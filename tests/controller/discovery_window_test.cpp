// The window "Geräte suchen" beside the main window, on both systems, with
// the search on the fake system's scripted network (the real search runs in
// the tests' own namespaces, tests/check/discovery_test.py): how it opens,
// what it lists and in which order, cancelling, and what a row does for the
// main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ContinuousTestForm.h"
#include "DiscoveryCatalogue.h"
#include "DiscoveryForm.h"
#include "OverviewForm.h"
#include "PathToDevice.h"
#include "RunReport.h"
#include "TextForms.h"
#include "Unit1.h"
#include "discovery.h"
#include "dotted_decimal.h"
#include "fake_discovery.h"
#include "fed_watcher.h"
#include "harness.h"
#include "json_output.h"
#include "plugin_output.h"
#include "test_environment.h"
#include "window_run.h"

// The search's console texts come from the library that also holds the
// console's main, whose writer belongs to the program; these tests write
// nothing to the console.
namespace check {
bool WriteOut(const std::string&) {
    return false;
}
}  // namespace check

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
        // The controller's port is the scripted answers' default.
        net.hosts[A("198.18.1.10")].bytes = {'!', 1, 2, 3, 4};
        net.hosts[A("198.18.1.11")].bytes = {'?', 1};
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
        {"198.18.1.12", "nur erreichbar", "198.18.1.0/24 an eth0", "", "02-00-5E-00-00-0C"},
        {"192.168.5.7", "anderes Netz", "192.168.5.0/24 an eth0", "5 Bytes: 21 09 09 09 09", ""}};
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
    // The copied list keeps each class's whole sentence.
    EXPECT_NE(list.find("198.18.1.12\terreichbar, ohne Controller-Antwort\t"), std::string::npos)
        << list;
    EXPECT_NE(list.find("192.168.5.7\tanderes Netz: " +
                        catalogue::DiscoveryForeignHint("192.168.5.0/24") + "\t"),
              std::string::npos)
        << list;

    // Ctrl+F again: the same window, in front.
    EXPECT_EQ(&OpenByKeys(), &window);
    EXPECT_EQ(DiscoveryWindows().size(), 1u);
}

// At the size the window opens with, every cell of a typical result reads
// whole: no class text ends in "…", and MAC and maker lie inside the view.
TEST_F(DiscoveryWindow, EveryCellReadsInFullAtTheOpeningSize) {
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window)) << "the search did not end";
    harness::PumpMessagesFor(50);
    const std::vector<std::vector<std::string>> rows = window.ResultList.Rows();
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_TRUE(window.ResultList.CellShownInFull(static_cast<int>(r), static_cast<int>(c)))
                << "row " << r << ", column " << c << ": \"" << rows[r][c] << "\" is cut";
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

// The worker stops running before its last news reaches the window: until
// the window has shown the end, the search is still on.
TEST_F(DiscoveryWindow, SearchesUntilItsEndIsShown) {
    TDiscoveryForm& window = OpenByKeys();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Without the window's messages handled, no end can be shown.
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(window.Searching() || window.LastResult().has_value())
            << "the search said it had ended before its end was shown";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitForEnd(window));
    EXPECT_FALSE(window.Searching());
    EXPECT_EQ(window.CancelButton.Caption(), "Neu suchen");
}

// The first search's end is still on its way to the window when the button
// is pressed: it is that search's end, and no new search starts before it.
TEST_F(DiscoveryWindow, NewsOfAnEndedSearchDoesNotEndTheNext) {
    TDiscoveryForm& window = OpenByKeys();
    // The worker is done once it has read the neighbour table after its
    // wait for late replies; its end is queued, not yet shown.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (os::fake::CurrentDiscovery().neighbourReads < 2 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t opened = os::fake::CurrentDiscovery().opened.size();
    window.CancelButton.Click();
    ASSERT_TRUE(WaitForEnd(window));
    EXPECT_FALSE(window.Searching()) << "a search runs while an end is shown";
    EXPECT_EQ(os::fake::CurrentDiscovery().opened.size(), opened) << "a second search started";

    // "Neu suchen" now: the new search shows its own end only.
    window.CancelButton.Click();
    EXPECT_FALSE(window.LastResult().has_value());
    ASSERT_TRUE(WaitForEnd(window));
    EXPECT_FALSE(window.Searching());
    EXPECT_EQ(window.LastResult()->asked, 253u);
    EXPECT_GT(os::fake::CurrentDiscovery().opened.size(), opened);
}

// One device's MAC reads the same in the path's facts, the run report, the
// console's text and JSON, the search window's rows and copied list, and
// the search's console text and JSON.
TEST_F(DiscoveryWindow, OneDeviceMacReadsTheSameEverywhere) {
    const std::array<std::uint8_t, 6> mac{2, 0, 0x5e, 0, 0, 12};
    const std::string written = "02-00-5E-00-00-0C";
    ASSERT_EQ(MacText(mac), written);

    // The path to 198.18.1.12: on-link, its neighbour entry confirmed.
    PathFacts facts;
    facts.destination = A("198.18.1.12");
    facts.route.outcome = os::RouteOutcome::Found;
    facts.route.interfaceIndex = 2;
    facts.route.source = A("198.18.1.1");
    facts.link.known = true;
    facts.link.name = "eth0";
    facts.link.carrier = true;
    facts.interfaceName = "eth0";
    facts.nextHop = facts.destination;
    os::NeighbourFacts neighbour;
    neighbour.state = os::NeighbourState::Reachable;
    neighbour.mac = mac;
    neighbour.systemName = "REACHABLE";
    facts.neighbour = neighbour;
    LocalAddress own;
    own.address = A("198.18.1.1");
    own.mask = A("255.255.255.0");
    own.prefixLength = 24;
    own.interfaceIndex = 2;
    own.interfaceName = "eth0";
    check::AddressRun run;
    run.record.address = "198.18.1.12";
    run.record.ran = true;
    run.record.path.examined = true;
    run.record.path.facts = facts;
    run.record.path.finding = DiagnosePath(facts, {own}, EchoForPath::TimedOut);
    run.report = BuildReport(run.record, {"Linkwart", "", "PC"});

    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    std::string row;
    for (const std::vector<std::string>& shown : window.ResultList.Rows())
        if (shown.at(0) == "198.18.1.12") row = shown.at(5);
    const discovery::Result& result = *window.LastResult();

    const std::vector<std::pair<const char*, std::string>> texts{
        {"path", run.record.path.finding.Describe()},
        {"report", run.report},
        {"console", check::PluginText({run})},
        {"console json", check::RunsAsJson("1", {}, {run})},
        {"search row", row},
        {"copied list", window.ListText()},
        {"search console", check::ResultAsLines(result)},
        {"search json", check::ResultAsJson("1", {}, result)},
    };
    for (const auto& [where, text] : texts) {
        EXPECT_NE(text.find(written), std::string::npos) << where << ":\n" << text;
        EXPECT_EQ(text.find("02:00:5e"), std::string::npos) << where << ":\n" << text;
    }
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
    // The found device's address is not the tests' own to send to: the
    // window made for it is a saved one's, which sends nothing.
    std::vector<std::string> made;
    form().ContinuousTestFactory = [&](const std::string& address, int) {
        made.push_back(address);
        SeriesFile file;
        file.info.address = address;
        return std::make_unique<TContinuousTestForm>(file, "");
    };
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    window.ResultList.SetItemIndex(0);
    window.ContinuousTestClick();
    EXPECT_EQ(made, std::vector<std::string>{"198.18.1.10"});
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

// "Alle Controller beobachten" puts exactly the controllers found into the
// overview, "Beobachten" the chosen row's device whatever its class; a
// device already there is not added twice.
TEST_F(DiscoveryWindow, WatchingPutsTheFoundDevicesIntoTheOverview) {
    const harness::TempDir settings;
    SetEnvironment("XDG_CONFIG_HOME", harness::NativePath(settings.File("config")));
    SetEnvironment("APPDATA", harness::NativePath(settings.File("config")));
    FedWatcher* watcher = nullptr;
    form().WatcherFactory = [&] {
        auto made = std::make_unique<FedWatcher>();
        watcher = made.get();
        return made;
    };
    TDiscoveryForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForEnd(window));
    const auto listed = [] {
        std::vector<std::string> addresses;
        if (const TOverviewForm* overview = OpenForm<TOverviewForm>())
            for (const WatchedDevice& device : overview->Devices())
                addresses.push_back(device.address);
        return addresses;
    };

    window.WatchAllButton.Click();
    ASSERT_NE(OpenForm<TOverviewForm>(), nullptr) << "no overview opened";
    EXPECT_EQ(listed(), (std::vector<std::string>{"198.18.1.10", "198.18.1.13"}));

    const std::vector<std::vector<std::string>> rows = window.ResultList.Rows();
    const auto arpOnly = std::find_if(rows.begin(), rows.end(),
                                      [](const auto& row) { return row.at(0) == "198.18.1.12"; });
    ASSERT_NE(arpOnly, rows.end());
    window.ResultList.SetItemIndex(static_cast<int>(arpOnly - rows.begin()));
    window.WatchClick();
    window.WatchAllButton.Click();
    EXPECT_EQ(listed(), (std::vector<std::string>{"198.18.1.10", "198.18.1.13", "198.18.1.12"}));
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->Addresses(), listed()) << "each listed device watched once";
    OpenForm<TOverviewForm>()->Close();
    harness::PumpMessagesFor(100);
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
