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
#include "program_trace.h"
#include "vcl.h"
#include "window_cycles.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: continuous_program PORT TRACE\n");
        return 2;
    }
    const controller_test::ProgramTrace trace(argv[2]);
    if (!trace.Opened()) return 2;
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
        trace.Say(window ? "Dauertest offen" : "kein Dauertest");
        // Once cycles have come, the main window's close button.
        closer.OnTimer = [&, window] {
            if (window && controller_test::CyclesOf(*window) < 2) return;
            closer.SetEnabled(false);
            trace.Say("Fenster offen: " + std::to_string(application.Forms().size()));
            harness::PressCloseButton(main);
        };
        closer.SetInterval(100);
        closer.SetEnabled(true);
    });
    const int exitCode = application.Run();
    trace.Say("Run: " + std::to_string(exitCode) +
              ", Fenster offen: " + std::to_string(application.Forms().size()));
    return exitCode;
}
