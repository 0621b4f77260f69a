// The window and linkwart-check judge alike: for the same namespace and
// device, every lamp's colour, every verdict and (numbers aside) every
// finding are the same, case by case from one table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "RunReport.h"
#include "Unit1.h"
#include "netns.h"

// Declared so that posix_spawn can hand the test's own environment to each child.
extern char** environ;

namespace {

// A program started in the namespace, ended by the destructor.
class Started {
  public:
    // Builds a null-terminated argv that points into command, then starts command[0]. posix_spawn
    // does not search PATH, so the first element must be a full path. If starting fails, pid_
    // stays at -1 and the destructor does nothing.
    explicit Started(const std::vector<std::string>& command) {
        std::vector<char*> arguments;
        for (const std::string& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        // Its lines would only crowd the test's output.
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        // Standard output is sent to /dev/null by the file action. Standard error still goes to
        // the test's output.
        if (::posix_spawn(&pid_, arguments[0], &quiet, nullptr, arguments.data(), environ) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&quiet);
    }
    // Ends the child with SIGTERM and waits for it, so no zombie is left. Started objects in one
    // scope end in reverse order of construction.
    ~Started() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

  private:
    pid_t pid_ = -1;
};

// Runs of digits as one "#": times and counters differ from run to run.
std::string WithoutNumbers(const std::string& text) {
    // For example, "12 ms after 3 tries" becomes "# ms after # tries".
    return std::regex_replace(text, std::regex("[0-9]+"), "#");
}

// A lamp that is not lit is "off", whatever its colour. A lit lamp is "red", "green" (clLime) or
// "other".
std::string ColourOf(const TALed& lamp) {
    if (!lamp.Value()) return "off";
    return lamp.TrueColor() == clRed ? "red" : lamp.TrueColor() == clLime ? "green" : "other";
}

struct Judgement {
    std::string lamp;
    std::string verdict;
    std::string finding;  // WithoutNumbers
    // The defaulted == compares lamp, verdict and finding, so all three must agree.
    bool operator==(const Judgement&) const = default;
};
// Lets gtest print both sides of a failed comparison of judgements.
std::ostream& operator<<(std::ostream& out, const Judgement& judgement) {
    return out << judgement.lamp << ", " << judgement.verdict << ", \"" << judgement.finding
               << "\"";
}

struct Case {
    const char* name;
    const char* address;
    const char* setting;  // a sysctl for this case, or null
    bool networkDown;     // the veth pair down: only loopback is left
    bool severalInterfaces;
};

// Makes gtest print the case by its name.
void PrintTo(const Case& which, std::ostream* out) {
    *out << which.name;
}

class Agreement : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        // WhyNoNamespaces returns an empty string when namespaces can be made. Any other text is
        // the reason the case is skipped.
        if (const std::string why = WhyNoNamespaces(); !why.empty()) GTEST_SKIP() << why;
    }
};

// The JSON document's check lines: key, lamp, verdict and finding text.
std::map<std::string, Judgement> ChecksOfJson(const std::string& json) {
    // Matches only when the keys come in this order with exactly this spacing. The label is
    // skipped. In the finding, a backslash and the character after it count as one unit, so an
    // escaped quote does not end the text.
    static const std::regex line(
        "\"key\": \"(\\w+)\", \"label\": \"[^\"]*\", \"lamp\": \"(\\w+)\", \"verdict\": "
        "\"([^\"]*)\", \"finding\": \\{\"text\": \"((?:[^\"\\\\]|\\\\.)*)\"");
    std::map<std::string, Judgement> checks;
    // Each check line gives one entry, keyed by its "key". A key that appears twice keeps the last
    // line.
    for (auto match = std::sregex_iterator(json.begin(), json.end(), line);
         match != std::sregex_iterator(); ++match)
        checks[(*match)[1]] = {
            (*match)[2], (*match)[3],
            WithoutNumbers(std::regex_replace((*match)[4].str(), std::regex("\\\\(.)"), "$1"))};
    return checks;
}

TEST_P(Agreement, WindowAndConsoleProgramGiveTheSameLampsVerdictsAndFindings) {
    const Case& which = GetParam();
    NetworkNamespace space;
    space.Ip("link set lo up");
    space.Ip("link add lwa0 type veth peer name lwa1");
    space.Ip("addr add 198.18.0.1/15 dev lwa0");
    // Giving the peer end an address too puts addresses on two interfaces.
    if (which.severalInterfaces) space.Ip("addr add 198.18.0.2/15 dev lwa1");
    if (!which.networkDown) {
        space.Ip("link set lwa0 up");
        space.Ip("link set lwa1 up");
        // WaitUntilRunning is called only when the links were brought up; in the "no network" case
        // they stay down.
        space.WaitUntilRunning("lwa0");
    }
    if (which.setting != nullptr) space.Sysctl(which.setting);

    // Prefix that runs a shell command inside the namespace.
    const std::string inside = "ip netns exec " + space.Name() + " ";
    const std::string ready = "/tmp/" + space.Name() + ".ready";
    const std::string wrongReady = ready + "-wrong";
    // Three simulators run on loopback addresses inside the namespace, at .2, .3 and .4. No
    // simulator uses .5, which is the "nothing listens" case. Only the answering simulator and the
    // wrong-answer simulator write a ready file.
    const Started answering({"/usr/sbin/ip", "netns", "exec", space.Name(), LINKWART_DEVICE,
                             "--address", "127.0.0.2", "--ready-file", ready});
    const Started silent({"/usr/sbin/ip", "netns", "exec", space.Name(), LINKWART_DEVICE,
                          "--address", "127.0.0.3", "--silent"});
    const Started wrong({"/usr/sbin/ip", "netns", "exec", space.Name(), LINKWART_DEVICE,
                         "--address", "127.0.0.4", "--reply", "3F01020304", "--ready-file",
                         wrongReady});
    // Waits up to 200 × 20 ms = 4 s, until both ready files exist and are not empty.
    for (int i = 0;
         i < 200 && (::Run("test -s " + ready) != 0 || ::Run("test -s " + wrongReady) != 0); ++i)
        ::usleep(20 * 1000);
    ASSERT_EQ(::Run("test -s " + wrongReady), 0) << "the simulators did not start";
    std::remove(ready.c_str());
    std::remove(wrongReady.c_str());

    // The window, run inside the namespace.
    std::map<std::string, Judgement> window;
    bool windowSeveral = false;
    {
        // The window's checks run inside the namespace only while `in` lives. The console program
        // is started afterwards through "ip netns exec" instead.
        const NetworkNamespace::Inside in(space);
        TForm1 form;
        form.Edit1.SetText(which.address);
        form.Button1Click();
        // Lamps, keys and form.Record().checks are matched by index, so the three sequences must
        // keep the same order.
        const std::array<const TALed*, 5> lamps{&form.ALed1, &form.ALed2, &form.ALed3, &form.ALed4,
                                                &form.ALed5};
        const std::array<const char*, 5> keys{"winsock", "network", "internet", "echo",
                                              "controller"};
        for (std::size_t i = 0; i < lamps.size(); ++i) {
            const CheckRecord& check = form.Record().checks[i];
            window[keys[i]] = {ColourOf(*lamps[i]), VerdictWords(check.verdict),
                               WithoutNumbers(check.finding.Text)};
        }
        // A blinking sixth lamp stands for several interfaces. The test compares it with
        // "several": true in the JSON.
        windowSeveral = form.ALed6.Blink();
    }

    // linkwart-check, run inside the same namespace.
    FILE* pipe = ::popen((inside + LINKWART_CHECK + " --json " + which.address).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string json;
    std::array<char, 4096> buffer;
    // Reads until fread returns 0, at the end of the pipe.
    for (std::size_t size; (size = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        json.append(buffer.data(), size);
    ::pclose(pipe);
    const std::map<std::string, Judgement> console = ChecksOfJson(json);

    // All five check lines must be found. If fewer are found, console.at below would throw for a
    // missing key.
    ASSERT_EQ(console.size(), 5u) << json;
    for (const auto& [key, judgement] : window)
        EXPECT_EQ(console.at(key), judgement) << which.name << ": " << key;
    EXPECT_EQ(json.find("\"several\": true") != std::string::npos, windowSeveral) << json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Agreement,
    ::testing::Values(Case{"answering", "127.0.0.2", nullptr, false, false},
                      Case{"silent", "127.0.0.3", nullptr, false, false},
                      Case{"wrong answer", "127.0.0.4", nullptr, false, false},
                      Case{"nothing listens", "127.0.0.5", nullptr, false, false},
                      Case{"echo blocked", "127.0.0.2", "net.ipv4.icmp_echo_ignore_all=1", false,
                           false},
                      Case{"no network", "127.0.0.2", nullptr, true, false},
                      Case{"several interfaces", "127.0.0.2", nullptr, false, true},
                      Case{"leading zeros", "127.000.000.002", nullptr, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        // Test names may not contain spaces, so "wrong answer" becomes "wrong_answer".
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

}  // namespace
