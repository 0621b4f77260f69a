// The window on the real Windows services (under Wine, Wine's), run
// against loopback only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "IPHelper.h"
#include "NetChecks.h"
#include "Unit1.h"
#include "os.h"
#include "system_text.h"

#include "harness.h"

namespace {

using namespace std::chrono_literals;

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Whether the echo to 127.0.0.1 can be answered. Windows always answers it.
// Wine sends the echo from a raw ICMP socket of Linux or, failing that, an
// ICMP datagram ("ping") socket; Linux gives the first only with CAP_NET_RAW
// (root), the second only to a group in net.ipv4.ping_group_range. With
// neither, Wine's IcmpSendEcho fails and the lamp turns red. Wine's Winsock
// opens the same Linux sockets, so it tells which case this is. Needs the
// sockets layer started.
bool EchoPossible() {
    if (!UnderWine()) return true;
    for (const int type : {SOCK_RAW, SOCK_DGRAM}) {
        const SOCKET probe = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (probe != INVALID_SOCKET) {
            ::closesocket(probe);
            return true;
        }
    }
    return false;
}

std::vector<std::string> Fields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

TEST(RealSystem, ARunAgainstLoopbackLightsTheLampsAsTheSystemAnswers) {
    if (!harness::HasDisplay()) GTEST_SKIP() << "the window needs a display (DISPLAY unset)";
    harness::SilentPeer device;  // in place of port 11080, where anything may listen
    TForm1 form;
    form.Show();
    form.IdUDPClient80.SetPort(device.Port());
    form.Edit1.SetText("127.0.0.1");
    form.Button1.Click();

    // Winsock 1.1 starts.
    EXPECT_TRUE(form.ALed1.Value());
    EXPECT_EQ(form.ALed1.TrueColor(), clLime);
    // Wine reports a network whatever the machine has (SM_NETWORK is 3).
    EXPECT_TRUE(form.ALed2.Value());
    EXPECT_EQ(form.ALed2.TrueColor(), clLime);
    // The Internet state is the machine's; the lamp is never red.
    EXPECT_EQ(form.ALed3.TrueColor(), clLime);
    // The echo: see EchoPossible for what Wine needs from Linux.
    EXPECT_TRUE(form.ALed4.Value());
    EXPECT_EQ(form.ALed4.TrueColor(), EchoPossible() ? clLime : clRed);
    // The query went out, and silence leaves the controller lamp off.
    EXPECT_FALSE(form.ALed5.Value());
    std::uint8_t query[16] = {};
    fd_set readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = device.Socket();
    timeval now{0, 0};
    ASSERT_EQ(::select(0, &readable, nullptr, nullptr, &now), 1) << "no query arrived";
    EXPECT_EQ(::recv(device.Socket(), reinterpret_cast<char*>(query), sizeof query, 0), 1);
    EXPECT_EQ(query[0], 0xF5);

    // The real address table: the loopback address is one of its lines.
    EXPECT_TRUE(form.Label12.Visible());
    const std::vector<std::string> addresses = Fields(form.Label12.Caption(), '+');
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end())
        << form.Label12.Caption();
    EXPECT_EQ(form.Label10.Caption(),
              addresses.size() > 2 ? "Mehrfachschnittstellen" : "Schnittstelle");
}

// The Internet check reads the default route on Windows too, so its
// finding can say whether there is one.
TEST(RealSystem, InternetStateReadsTheRoutingTable) {
    const os::InternetResult state = os::ReadInternetState();
    EXPECT_TRUE(state.routesRead);
    Finding finding;
    IsInternetConnected(finding);
    if (state.route) {
        EXPECT_EQ(finding.Text.find("keine Standardroute"), std::string::npos);
    }
}

// The echo's result in Windows' terms: a reply from loopback, or, where
// Wine gets no ICMP socket from Linux, a failure with the system's code.
TEST(RealSystem, EchoToLoopbackGivesANeutralResult) {
    WSADATA data{};
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    const bool possible = EchoPossible();
    ::WSACleanup();
    const os::EchoResult echo = os::Echo(0x0100007F, 1000);
    if (possible) {
        EXPECT_EQ(echo.outcome, os::EchoOutcome::Replied);
        EXPECT_EQ(echo.from, 0x0100007Fu);
        EXPECT_FALSE(echo.code.has_value());
    } else {
        EXPECT_NE(echo.outcome, os::EchoOutcome::Replied);
        ASSERT_TRUE(echo.code.has_value());
    }
    EXPECT_EQ(os::ThisSystem(), os::SystemKind::Windows);
}

// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text) {
    std::size_t follow = 0;
    for (const unsigned char c : text) {
        if (follow > 0) {
            if ((c & 0xC0) != 0x80) return false;
            --follow;
        } else if (c >= 0xF0) {
            follow = 3;
        } else if (c >= 0xE0) {
            follow = 2;
        } else if (c >= 0xC0) {
            follow = 1;
        } else if (c >= 0x80) {
            return false;
        }
    }
    return follow == 0;
}

// The system's texts come through the wide-character calls, so a German
// system's umlauts arrive whole (Wine gives its texts in the language of
// the host's locale).
TEST(RealSystem, SystemTextsArriveAsUtf8) {
    // The codes the address table returns (the system header's macros
    // hide os.h's names here).
    for (const os::DWORD code : {ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_SUPPORTED,
                                 ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER}) {
        const std::string text = os::SystemMessage(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_TRUE(IsUtf8(text)) << code << ": " << text;
    }
}

// One helper gives the whole Windows build the system's text for a code: as
// it stands for the address table's lines, and without its line end and
// final full stop for findings, socket errors and the simulator; nothing
// for a code the system has no text for.
TEST(RealSystem, SystemTextIsTheMessageWithoutItsLineEndAndFullStop) {
    // Codes that even Wine 8 has a text for (it has none for many sockets codes).
    for (const unsigned long code : {static_cast<unsigned long>(ERROR_NOT_SUPPORTED),
                                     static_cast<unsigned long>(ERROR_INVALID_PARAMETER),
                                     static_cast<unsigned long>(WSAECONNRESET)}) {
        SCOPED_TRACE(code);
        const std::string whole = win32::SystemMessageText(code);
        const std::string text = win32::SystemText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(whole.starts_with(text)) << whole;
        EXPECT_NE(text.back(), '.');
        EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
        EXPECT_EQ(whole.find_first_not_of(" .\r\n", text.size()), std::string::npos) << whole;
    }
    constexpr unsigned long kNoText = 0x2000FFFF;  // a code of our own: no table holds it
    EXPECT_EQ(win32::SystemMessageText(kNoText), "");
    EXPECT_EQ(win32::SystemText(kNoText), "");
}

// Under a German locale Wine gives its system texts in German, as a German
// Windows does: they reach the address table's lines with their umlauts
// whole. CTest runs this once more with LC_ALL=de_DE.UTF-8.
TEST(RealSystem, GermanSystemTextKeepsItsUmlauts) {
    const char* locale = std::getenv("LC_ALL");
    if (!UnderWine() || locale == nullptr || !std::string(locale).starts_with("de_DE"))
        GTEST_SKIP() << "needs Wine with LC_ALL=de_DE.UTF-8";
    const std::string text = SystemErrorText(ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(IsUtf8(text)) << text;
    EXPECT_NE(text.find("unterstützt"), std::string::npos) << text;
}

// Sockets 1.1 starts, and the start-up is undone: a second client still
// finds the layer ready.
TEST(RealSystem, SocketsStartUpIsReady) {
    for (int i = 0; i < 3; ++i) {
        const os::SocketsResult result = os::StartSockets();
        EXPECT_EQ(result.outcome, os::SocketsOutcome::Ready);
        EXPECT_FALSE(result.code.has_value());
    }
}

}  // namespace
