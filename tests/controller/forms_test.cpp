// Windows beside the main window: further top-level windows that open and
// close while the main window stays and works, calls handed over from
// worker threads to the window's thread, and the end of the program when
// the main window closes with another one open.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"
#include "device.h"
#include "harness.h"
#include "vcl.h"
#include "window_run.h"

namespace controller_test {
namespace {

// What happened to a further window; kept by the test, so it outlives the
// window.
struct Trace {
    int closes = 0;
    bool destroyed = false;
    bool destroyedInsideItsHandler = false;
};

// A sizeable further window with a button of its own; says when it goes.
class SecondForm : public TForm {
  public:
    SecondForm(Trace& trace, const std::string& caption)
        : TForm("Form2", caption, 320, 200, TBorderStyle::bsSizeable),
          Schliessen(*this, "Form2Schliessen", {8, 8, 75, 25}, "Schließen", 0),
          trace_(trace) {
        OnClose = [this] { ++trace_.closes; };
    }
    ~SecondForm() override { trace_.destroyed = true; }

    TButton Schliessen;

  private:
    Trace& trace_;
};

// The main window shown, as the user has it, with further windows opened
// beside it; whatever a test leaves open is closed and gone before the next.
class FurtherWindows : public WindowRun {
  protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped()) return;
        form().Show();
        harness::PumpMessagesFor(50);
    }
    void TearDown() override {
        for (TForm* open : TApplication::Instance().Forms()) open->Close();
        harness::PumpMessagesUntil(
            [this] {
                for (const auto& trace : traces_)
                    if (trace->closes > 0 && !trace->destroyed) return false;
                return true;
            },
            5000);
        WindowRun::TearDown();
    }

    // Opens a further window through the application, which owns it.
    SecondForm& Open(const std::string& caption = "Zweites Fenster") {
        traces_.push_back(std::make_unique<Trace>());
        return static_cast<SecondForm&>(TApplication::Instance().ShowForm(
            std::make_unique<SecondForm>(*traces_.back(), caption)));
    }
    Trace& TraceOf(std::size_t opened) { return *traces_.at(opened); }

    void ExpectTheMainWindowWorks() {
        EXPECT_TRUE(form().Visible());
        EXPECT_EQ(form().Caption(), "Linkwarter");
        Device device;
        form().IdUDPClient80.SetPort(device.Port());
        Run("127.0.0.1");
        for (TALed* led :
             {&form().ALed1, &form().ALed2, &form().ALed3, &form().ALed4, &form().ALed5})
            EXPECT_EQ(StateOf(*led), Lamp::Green) << led->Name();
        EXPECT_EQ(device.QueryLines().size(), 1u) << device.Output();
    }

  private:
    std::vector<std::unique_ptr<Trace>> traces_;
};

// ---- A further window opens and closes ---------------------------------------

struct CloseRoute {
    const char* name;
    std::function<void(SecondForm&, Trace&)> close;
};

void PrintTo(const CloseRoute& route, std::ostream* out) {
    *out << route.name;
}

const CloseRoute kCloseRoutes[] = {
    {"Close", [](SecondForm& second, Trace&) { second.Close(); }},
    {"CloseButton", [](SecondForm& second, Trace&) { harness::PressCloseButton(second); }},
    // From the window's own handler, which goes on using the window after
    // it closed: the window must outlive the handler.
    {"OwnButtonHandler",
     [](SecondForm& second, Trace& trace) {
         second.Schliessen.OnClick = [&second, &trace] {
             second.Close();
             trace.destroyedInsideItsHandler = trace.destroyed;
             second.SetCaption("Geschlossen");
         };
         second.Schliessen.Click();
     }},
    // From its own handler that then runs the message loop, as a message
    // box does: the window must outlive that loop too.
    {"OwnHandlerThenANestedLoop",
     [](SecondForm& second, Trace& trace) {
         second.Schliessen.OnClick = [&second, &trace] {
             second.Close();
             harness::PumpMessagesFor(100);
             trace.destroyedInsideItsHandler = trace.destroyed;
             second.SetCaption("Geschlossen");
         };
         second.Schliessen.Click();
     }},
    // From a call the window's own queue runs.
    {"OwnQueuedCall",
     [](SecondForm& second, Trace& trace) {
         bool ran = false;
         second.Queue([&second, &trace, &ran] {
             second.Close();
             trace.destroyedInsideItsHandler = trace.destroyed;
             second.SetCaption("Geschlossen");
             ran = true;
         });
         harness::PumpMessagesUntil([&ran] { return ran; }, 5000);
     }},
};

class FurtherWindowClosing : public FurtherWindows,
                             public ::testing::WithParamInterface<CloseRoute> {};

TEST_P(FurtherWindowClosing, ClosesOnceIsDestroyedLaterAndLeavesTheMainWindowWorking) {
    SecondForm& second = Open();
    Trace& trace = TraceOf(0);
    EXPECT_EQ(TApplication::Instance().Forms(), std::vector<TForm*>{&second});
    EXPECT_TRUE(second.Visible());
    EXPECT_TRUE(form().Visible());
    harness::PumpMessagesFor(50);

    GetParam().close(second, trace);
    EXPECT_EQ(trace.closes, 1);
    EXPECT_FALSE(trace.destroyedInsideItsHandler);
    EXPECT_TRUE(TApplication::Instance().Forms().empty()) << "still listed as open";
    if (!trace.destroyed) {
        // Not yet destroyed: gone from the screen, and closed once only.
        EXPECT_FALSE(second.Visible());
        second.Close();
        EXPECT_EQ(trace.closes, 1);
    }
    ASSERT_TRUE(harness::PumpMessagesUntil([&trace] { return trace.destroyed; }, 5000))
        << "the closed window was never destroyed";
    EXPECT_EQ(trace.closes, 1);

    ExpectTheMainWindowWorks();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, FurtherWindowClosing, ::testing::ValuesIn(kCloseRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FurtherWindows, ListsTheOpenFurtherWindowsOldestFirst) {
    SecondForm& first = Open("Erstes weiteres Fenster");
    SecondForm& second = Open("Zweites weiteres Fenster");
    SecondForm& third = Open("Drittes weiteres Fenster");
    EXPECT_EQ(TApplication::Instance().Forms(), (std::vector<TForm*>{&first, &second, &third}));
    EXPECT_EQ(TApplication::Instance().MainForm(), nullptr) << "a further window is no main form";

    second.Close();
    EXPECT_EQ(TApplication::Instance().Forms(), (std::vector<TForm*>{&first, &third}));
    ASSERT_TRUE(harness::PumpMessagesUntil([this] { return TraceOf(1).destroyed; }, 5000));
    EXPECT_FALSE(TraceOf(0).destroyed);
    EXPECT_FALSE(TraceOf(2).destroyed);
    EXPECT_TRUE(first.Visible());
    EXPECT_TRUE(third.Visible());
}

// The continuous test's window: sizeable, maximisable, told of its size.
TEST_F(FurtherWindows, SizeableWindowFollowsTheUsersSizingAndComesToTheFront) {
    SecondForm& second = Open();
    int resized = 0;
    second.OnResize = [&resized] { ++resized; };
    EXPECT_EQ(second.BorderStyle(), TBorderStyle::bsSizeable);
    EXPECT_TRUE(second.Resizable());
    EXPECT_TRUE(second.HasMaximizeButton());
    EXPECT_TRUE(second.HasMinimizeButton());
    EXPECT_EQ(second.ClientWidth(), 320);
    EXPECT_EQ(second.ClientHeight(), 200);
    harness::PumpMessagesFor(50);

    resized = 0;
    harness::ResizeClientArea(second, 400, 260);
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [&] { return resized > 0 && second.ClientWidth() == 400; }, 5000));
    EXPECT_EQ(second.ClientWidth(), 400);
    EXPECT_EQ(second.ClientHeight(), 260);

    resized = 0;
    harness::SetWindowStateOf(second, harness::WindowState::Maximized);
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [&] { return resized > 0 && second.ClientWidth() > 400; }, 5000));
    EXPECT_EQ(harness::WindowStateOf(second), harness::WindowState::Maximized);
    EXPECT_GT(second.ClientWidth(), 400);
    EXPECT_GT(second.ClientHeight(), 260);

    harness::SetWindowStateOf(second, harness::WindowState::Normal);
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return second.ClientWidth() == 400; }, 5000));
    EXPECT_EQ(second.ClientHeight(), 260);

    // Minimised behind the main window, then fetched back.
    harness::SetWindowStateOf(second, harness::WindowState::Minimized);
    form().BringToFront();
    EXPECT_TRUE(
        harness::PumpMessagesUntil([this] { return harness::IsActiveWindow(form()); }, 5000));
    EXPECT_EQ(harness::WindowStateOf(second), harness::WindowState::Minimized);
    second.BringToFront();
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return harness::IsActiveWindow(second); }, 5000));
    EXPECT_EQ(harness::WindowStateOf(second), harness::WindowState::Normal);
    EXPECT_EQ(second.ClientWidth(), 400);

    second.SetCaption("Dauertest – 127.0.0.1");
    EXPECT_EQ(second.Caption(), "Dauertest – 127.0.0.1");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// ---- Calls handed over from worker threads ----------------------------------------

TEST_F(FurtherWindows, QueuedCallsRunOnTheWindowsThreadInOrderAndTheirErrorsAreShown) {
    const std::thread::id windowThread = std::this_thread::get_id();
    constexpr int kCallsPerWorker = 200;
    struct Call {
        int worker;
        int index;
        std::thread::id thread;
    };
    std::vector<Call> ran;  // touched on the window's thread only
    const auto work = [&](int worker) {
        for (int i = 0; i < kCallsPerWorker; ++i)
            form().Queue([&ran, worker, i] {
                ran.push_back({worker, i, std::this_thread::get_id()});
                if (worker == 1 && i == 100) throw std::runtime_error("Verbindung verloren");
            });
    };
    // Two workers at once, while the window's thread runs its loop.
    std::thread first(work, 0);
    std::thread second(work, 1);
    const bool allRan =
        harness::PumpMessagesUntil([&ran] { return ran.size() == 2 * kCallsPerWorker; }, 20000);
    first.join();
    second.join();
    ASSERT_TRUE(allRan) << ran.size() << " of " << 2 * kCallsPerWorker << " calls ran";

    int next[2] = {0, 0};
    for (const Call& call : ran) {
        EXPECT_EQ(call.thread, windowThread) << "worker " << call.worker << ", call " << call.index;
        EXPECT_EQ(call.index, next[call.worker]) << "worker " << call.worker << " out of order";
        next[call.worker] = call.index + 1;
    }
    // The error was shown as any handler's is, and the calls after it ran.
    EXPECT_EQ(messages, std::vector<std::string>{"Verbindung verloren."});
}

// A call that queues the next one, as a worker that never pauses does,
// still lets what was queued before that next one run first.
TEST_F(FurtherWindows, QueuedCallsQueuedByQueuedCallsComeBehindTheWaitingOnes) {
    SecondForm& second = Open();
    harness::PumpMessagesFor(50);
    constexpr int kLimit = 10000;
    int chained = 0;
    int chainedWhenTheOtherRan = -1;
    std::function<void()> next = [&] {
        if (chainedWhenTheOtherRan >= 0 || ++chained == kLimit) return;
        form().Queue(next);
    };
    form().Queue(next);
    second.Queue([&] { chainedWhenTheOtherRan = chained; });
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return chainedWhenTheOtherRan >= 0; }, 10000));
    EXPECT_EQ(chainedWhenTheOtherRan, 1) << "the chain ran ahead of a call queued before its links";
}

class QueuedToAGoneWindow : public FurtherWindows, public ::testing::WithParamInterface<bool> {};

// Calls still waiting for a window that is gone are dropped, never run;
// calls queued after them to a living window still run.
TEST_P(QueuedToAGoneWindow, AreDropped) {
    const bool closedByTheUser = GetParam();
    Trace ownTrace;
    std::unique_ptr<SecondForm> owned;
    SecondForm* gone = nullptr;
    if (closedByTheUser) {
        gone = &Open();
    } else {
        owned = std::make_unique<SecondForm>(ownTrace, "Eigenes Fenster");
        owned->Show();
        gone = owned.get();
    }
    harness::PumpMessagesFor(50);

    bool ranOnGone = false;
    bool ranOnLiving = false;
    if (closedByTheUser) gone->Close();  // destroyed by the application from the loop
    std::thread worker([&] {
        gone->Queue([&ranOnGone] { ranOnGone = true; });
        form().Queue([&ranOnLiving] { ranOnLiving = true; });
    });
    worker.join();
    if (!closedByTheUser) owned.reset();

    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return ranOnLiving; }, 5000));
    harness::PumpMessagesFor(100);
    EXPECT_FALSE(ranOnGone);
    if (closedByTheUser) {
        EXPECT_TRUE(TraceOf(0).destroyed);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

INSTANTIATE_TEST_SUITE_P(Windows, QueuedToAGoneWindow, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ClosedAndDestroyedFromTheLoop" : "DestroyedByItsOwner");
});

// ---- The main window's closing ends the program -------------------------------------

struct Ending {
    const char* name;
    const char* closer;  // the test program's argument
    const char* trace;   // what it writes, step by step
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

// With the main window the further one closes, before the loop ends; the
// further window is destroyed first, the main window last.
constexpr const char* kBothClosedByTheMainWindow =
    "Zweites Fenster offen\n"
    "OnClose Hauptfenster\n"
    "OnClose Zweites Fenster\n"
    "zerstört: Zweites Fenster\n"
    "zerstört: Hauptfenster\n"
    "Run: 0\n";

const Ending kEndings[] = {
    {"MainWindowsOwnQueuedCall", "main", kBothClosedByTheMainWindow},
    {"FurtherWindowsQueuedCall", "further", kBothClosedByTheMainWindow},
    {"CloseButton", "button", kBothClosedByTheMainWindow},
    // A further window's closing ends nothing: the loop runs on.
    {"FurtherWindowFirst", "further-first",
     "Zweites Fenster offen\n"
     "OnClose Zweites Fenster\n"
     "zerstört: Zweites Fenster\n"
     "Hauptfenster läuft, weitere Fenster: 0\n"
     "OnClose Hauptfenster\n"
     "zerstört: Hauptfenster\n"
     "Run: 0\n"},
};

class MainWindowClosing : public ::testing::TestWithParam<Ending> {};

// A real message loop in a program of its own (forms_program.cpp): the
// main window's closing ends it with Run's exit code 0, the further window
// closed and destroyed before the main window is.
TEST_P(MainWindowClosing, EndsTheProgramAfterTheFurtherWindowsAreGone) {
    SKIP_WITHOUT_WINDOWS();
    harness::TempDir dir;
    harness::ChildProcess program(LINKWART_FORMS_PROGRAM,
                                  {GetParam().closer, harness::NativePath(dir.File("trace"))},
                                  dir.File("output"));
    const std::optional<int> exitCode = program.WaitFor(60000);
    const auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string output = read(dir.File("trace"));
    ASSERT_TRUE(exitCode.has_value()) << "still running a minute after it started:\n"
                                      << output << read(dir.File("output"));
    EXPECT_EQ(*exitCode, 0) << output << read(dir.File("output"));
    EXPECT_EQ(output, GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(Closers, MainWindowClosing, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace controller_test
