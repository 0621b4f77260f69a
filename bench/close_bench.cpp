// Times closing a Dauertest window on a silent device: how long the
// window's thread is held from the close until the window is destroyed.
// The echo comes from the fake system and waits its full 1000 ms, as the
// system's echo call does on a silent device and cannot be interrupted; the
// query goes to the silent simulator at --port on 127.0.0.1 only. Each run
// closes the window somewhere in its first cycle's wait (150 to 750 ms
// into it). Prints one line of JSON.
//   close_bench --port P [--runs N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "ContinuousTestForm.h"
#include "bench_support.h"
#include "fake_os.h"
#include "vcl.h"

namespace {

using namespace std::chrono_literals;

// Tells when its window is gone: the flag is set as its destruction begins,
// and the message-loop step that destroys it returns once it is over.
class WatchedWindow : public TContinuousTestForm {
  public:
    WatchedWindow(int port, std::atomic<bool>& gone)
        : TContinuousTestForm("127.0.0.1", port), gone_(gone) {}
    ~WatchedWindow() override { gone_ = true; }

  private:
    std::atomic<bool>& gone_;
};

// One step of the message loop, in ms.
double Step() {
    const long long start = NowNs();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    TApplication::Instance().Initialize();
    try {
        const int port = std::stoi(Option(argc, argv, "--port", "0"));
        const int runs = std::stoi(Option(argc, argv, "--runs", "10"));
        os::fake::Reset();
        os::fake::Current().echo = {os::EchoOutcome::TimedOut, true, {}, {}, {}, {}, {}};
        os::fake::Current().onEcho = [] { std::this_thread::sleep_for(1000ms); };
        std::vector<double> held;
        std::vector<double> whole;
        for (int i = 0; i < runs; ++i) {
            std::atomic<bool> gone{false};
            TForm& window =
                TApplication::Instance().ShowForm(std::make_unique<WatchedWindow>(port, gone));
            const long long opened = NowNs();
            const double wait = 150.0 + 600.0 * i / runs;
            while (MillisecondsSince(opened) < wait) Step();
            const long long start = NowNs();
            window.Close();
            double longest = MillisecondsSince(start);
            while (!gone && MillisecondsSince(start) < 5000) longest = std::max(longest, Step());
            whole.push_back(MillisecondsSince(start));
            held.push_back(longest);
            if (!gone) throw std::runtime_error("the window was not destroyed within 5 s");
            // The echo left running ends before the next run changes nothing
            // it reads; it is not part of the figure.
            ContinuousTest::WaitForEchoesOnTheirWay();
        }
        const Figures step = Summarise(held);
        const Figures total = Summarise(whole);
        std::printf(
            "{\"mode\":\"close\",\"runs\":%d,\"held_median_ms\":%.3f,\"held_max_ms\":%.3f,"
            "\"destroyed_median_ms\":%.3f,\"destroyed_max_ms\":%.3f}\n",
            runs, step.median, step.worst, total.median, total.worst);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "close_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
