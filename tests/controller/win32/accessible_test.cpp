// The window as a Windows screen reader reads it: through Microsoft Active
// Accessibility from a process of its own, and told of each change.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "accessible_reading.h"
#include "device.h"
#include "fake_os.h"
#include "harness.h"
#include "win32_ui.h"
#include "window_run.h"

// After the fake: the system's headers define its codes as macros.
#include <windows.h>

#include <oleacc.h>

namespace controller_test {
namespace {

using harness::AccessibleReading;

// The echo fails: a router reports the host unreachable.
void FailTheEcho() {
    os::fake::Current().echo = {os::EchoOutcome::HostUnreachable,
                                true,
                                os::fake::Row(0, "198.18.0.254").dwAddr,
                                63,
                                3,
                                1,
                                {}};
}

// The readings come back in the order of controls: six lamps first, then Edit1, then Button1, so
// an index into read names the control.
TEST_F(WindowRun, EveryLampTheAddressBoxAndTheButtonReadThroughOleacc) {
    FailTheEcho();
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    // Each lamp paired with the label whose caption must be its accessible name.
    const std::vector<std::pair<const TALed*, const TLabel*>> lamps{
        {&form().ALed1, &form().Label2}, {&form().ALed2, &form().Label3},
        {&form().ALed3, &form().Label4}, {&form().ALed4, &form().Label5},
        {&form().ALed5, &form().Label8}, {&form().ALed6, &form().Label10}};
    std::vector<const TControl*> controls;
    for (const auto& [lamp, label] : lamps) controls.push_back(lamp);
    controls.push_back(&form().Edit1);
    controls.push_back(&form().Button1);
    const std::vector<AccessibleReading> read = harness::AccessibleReadingsOf(controls);

    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const auto& [lamp, label] = lamps[i];
        SCOPED_TRACE(lamp->Name());
        EXPECT_EQ(read[i].role, ROLE_SYSTEM_GRAPHIC);
        EXPECT_EQ(read[i].name, label->Caption());
        EXPECT_EQ(read[i].description, lamp->AccessibleDescription());
    }
    // Index 3 is ALed4, the echo lamp; its description must start with the red verdict and name
    // the reporting router.
    const AccessibleReading& echo = read[3];
    EXPECT_EQ(echo.name, "Netzwerk Ping");
    // rfind from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(echo.description.rfind("rot, fehlgeschlagen", 0), 0u) << echo.description;
    EXPECT_NE(echo.description.find("198.18.0.254"), std::string::npos) << echo.description;

    const AccessibleReading& address = read[lamps.size()];
    EXPECT_EQ(address.role, ROLE_SYSTEM_TEXT);
    EXPECT_EQ(address.name, "IP Adresse");
    EXPECT_EQ(address.value, "127.0.0.1");
    const AccessibleReading& button = read[lamps.size() + 1];
    EXPECT_EQ(button.role, ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(button.name, "Starten");
}

// What the system's event hook saw: event, window, object.
struct WinEvent {
    DWORD event;
    HWND window;
    LONG object;
    bool operator==(const WinEvent&) const = default;
};
// Points at the running test's vector only while the hook is installed; the callback drops events
// while it is null.
std::vector<WinEvent>* g_events = nullptr;

// An out-of-context hook delivers through this thread's message queue, so events arrive only while
// messages are pumped; events about child elements are dropped.
void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                          DWORD) {
    if (g_events != nullptr && child == CHILDID_SELF) g_events->push_back({event, window, object});
}

TEST_F(WindowRun, ALampTellsScreenReadersWhenItsDescriptionChanges) {
    std::vector<WinEvent> events;
    g_events = &events;
    // Name and description change: two neighbouring events.
    const HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr,
                          &RecordEvent, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    FailTheEcho();
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");
    // The lamp's own window, as its client object.
    const WinEvent expected{EVENT_OBJECT_DESCRIPTIONCHANGE, win32::Handle(form().ALed4),
                            OBJID_CLIENT};
    const auto seen = [&] {
        for (const WinEvent& event : events)
            if (event == expected) return true;
        return false;
    };
    // Up to 5 s of pumping, since the hook's events only arrive through the message loop.
    harness::PumpMessagesUntil(seen, 5000);
    ::UnhookWinEvent(hook);
    // Cleared before events goes out of scope, so a callback arriving later has nothing to write
    // into.
    g_events = nullptr;
    EXPECT_TRUE(seen()) << "no description change event for ALed4";
}

}  // namespace
}  // namespace controller_test
