/*
 * Starts linkwart-device as a child process that writes into a temporary directory, then waits
 * until the device has written its port to a ready file. Device owns that directory and the
 * process, and Output, QueryLines and WaitForOutput reread the whole output file on each call.
 * RunDevice instead runs the tool to its end, and UnusedPort takes the port of a briefly started
 * device. StateOf names a lamp's state, and WindowsUnavailableReason tries once per process to
 * make a window.
 */
#include "device.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace controller_test {

namespace {

// When the file cannot be opened, as the port file before the device writes it, nothing is
// streamed and the result is empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first start of a Windows program under Wine can take seconds.
constexpr int kStartTimeoutMs = 60000;

}  // namespace

Device::Device(const std::vector<std::string>& options) {
    // Port 0 lets the device choose a free port, which it reports through the ready file read
    // below.
    std::vector<std::string> arguments{"--port", "0", "--ready-file",
                                       harness::NativePath(dir_.File("port"))};
    arguments.insert(arguments.end(), options.begin(), options.end());
    process_ =
        std::make_unique<harness::ChildProcess>(LINKWART_DEVICE, arguments, dir_.File("output"));

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream ready(ReadFile(dir_.File("port")));
        // An empty or half-written file fails the parse or yields 0, so the loop tries again 10 ms
        // later.
        if (ready >> port_ && port_ > 0) return;
        // WaitFor(0) only polls, so a device that exits at start throws with its output at once,
        // not after 60 s.
        if (process_->WaitFor(0))
            throw std::runtime_error("linkwart-device ended at start: " + Output());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("linkwart-device did not get ready: " + Output());
}

Device::~Device() {
    Stop();
}

void Device::Stop() {
    process_->Stop();
}

std::string Device::Output() const {
    return ReadFile(dir_.File("output"));
}

std::vector<std::string> Device::QueryLines() const {
    std::vector<std::string> lines;
    std::istringstream output(Output());
    for (std::string line; std::getline(output, line);) {
        // Drops a trailing carriage return left by Windows line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("query ", 0) == 0 && line.find(" from ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

bool Device::WaitForOutput(const std::string& text, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Output().find(text) != std::string::npos) return true;
        // The output is checked before the deadline, so a timeout of 0 still checks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ToolRun RunDevice(const std::vector<std::string>& options, int timeoutMs) {
    harness::TempDir dir;
    ToolRun run;
    {
        harness::ChildProcess process(LINKWART_DEVICE, options, dir.File("output"));
        // -1 when the device did not end within timeoutMs.
        run.exitCode = process.WaitFor(timeoutMs).value_or(-1);
    }
    run.output = ReadFile(dir.File("output"));
    return run;
}

int UnusedPort() {
    Device device;
    const int port = device.Port();
    device.Stop();
    return port;
}

Lamp StateOf(const TALed& led) {
    if (!led.Value()) return Lamp::Off;
    if (led.TrueColor() == clLime) return Lamp::Green;
    if (led.TrueColor() == clRed) return Lamp::Red;
    return Lamp::OtherColour;
}

std::ostream& operator<<(std::ostream& out, Lamp lamp) {
    switch (lamp) {
        case Lamp::Off:
            return out << "off";
        case Lamp::Green:
            return out << "green";
        case Lamp::Red:
            return out << "red";
        case Lamp::OtherColour:
            break;
    }
    return out << "another colour";
}

std::string WindowsUnavailableReason() {
    // An empty exception text is replaced so that the reason stays non-empty and WindowsAvailable
    // stays false.
    static const std::string reason = []() -> std::string {
        try {
            LampForm probe;
            return {};
        } catch (const std::exception& error) {
            const std::string what = error.what();
            return what.empty() ? "an error without text" : what;
        }
    }();
    return reason;
}

bool WindowsAvailable() {
    return WindowsUnavailableReason().empty();
}

LampForm::LampForm() : TForm("LampForm", "Lamp", 60, 40), ALed5(*this, "ALed5", 8, 8) {}

}  // namespace controller_test
