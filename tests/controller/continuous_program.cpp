// The main window with a Dauertest open under a real message loop, for the
// test that closing the main window ends the program with it (the echo
// from the fake system, the query to the simulator whose port is the first
// argument). Each step is written to the file the second argument names.
#include <cstdio>
#include <memory>
#include <string>

#include "ContinuousTestForm.h"
#include "Unit1.h"
#include "harness.h"
#include "vcl.h"

namespace {

std::FILE* g_trace = stdout;

void Say(const std::string& line) {
    std::fprintf(g_trace, "%s\n", line.c_str());
    std::fflush(g_trace);
}

std::uint64_t CyclesOf(const TContinuousTestForm& window) {
    std::uint64_t cycles = 0;
    window.ReadSeries([&](const Series& series) { cycles = series.Cycles(); });
    return cycles;
}

}  // namespace

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: continuous_program PORT TRACE\n");
        return 2;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile(std::fopen(argv[2], "wb"),
                                                                    &std::fclose);
    if (!traceFile) {
        std::perror(argv[2]);
        return 2;
    }
    g_trace = traceFile.get();
    TApplication& application = TApplication::Instance();
    application.Initialize();
    application.SetTitle("Linkwart");
    application.SetMainForm(std::make_unique<TForm1>());
    auto& main = static_cast<TForm1&>(*application.MainForm());
    main.IdUDPClient80.SetPort(std::stoi(argv[1]));
    TTimer closer;
    main.Queue([&] {
        main.Edit1.SetText("127.0.0.1");
        TContinuousTestForm* window = main.OpenContinuousTest();
        Say(window ? "Dauertest offen" : "kein Dauertest");
        // Once cycles have come, the main window's close button.
        closer.OnTimer = [&, window] {
            if (window && CyclesOf(*window) < 2) return;
            closer.SetEnabled(false);
            Say("Fenster offen: " + std::to_string(application.Forms().size()));
            harness::PressCloseButton(main);
        };
        closer.SetInterval(100);
        closer.SetEnabled(true);
    });
    const int exitCode = application.Run();
    Say("Run: " + std::to_string(exitCode) +
        ", Fenster offen: " + std::to_string(application.Forms().size()));
    return exitCode;
}
