// The program's own main (LinkwartMain) started with a saved Verlauf on its
// command line, as the file manager starts it (the file first; the program
// opens the first argument, the trace file after it is left alone): the
// Verlauf's window is written to the trace file with its cycles and whether
// anything runs in it, then the main window's close button ends the program.
#include <cstdio>
#include <memory>
#include <string>

#include "ContinuousTestForm.h"
#include "Project1.h"
#include "harness.h"
#include "program_trace.h"
#include "vcl.h"
#include "window_cycles.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: history_program FILE TRACE\n");
        return 2;
    }
    const controller_test::ProgramTrace trace(argv[2]);
    if (!trace.Opened()) return 2;
    TApplication& application = TApplication::Instance();
    // LinkwartMain takes the application object that exists already; the
    // watch needs it for its timer.
    application.Initialize();
    TTimer watch;
    int ticks = 0;
    watch.OnTimer = [&] {
        TForm* main = application.MainForm();
        if (main == nullptr) return;
        for (TForm* form : application.Forms())
            if (auto* window = dynamic_cast<TContinuousTestForm*>(form)) {
                watch.SetEnabled(false);
                trace.Say(window->Caption());
                trace.Say("Zyklen: " + std::to_string(controller_test::CyclesOf(*window)));
                trace.Say(window->Reopened() && window->State() == RunState::Stopped
                              ? "nichts gesendet"
                              : "läuft");
                harness::PressCloseButton(*main);
                return;
            }
        // The window should come at once; after 20 s it has not.
        if (++ticks > 200) {
            watch.SetEnabled(false);
            trace.Say("kein Fenster");
            harness::PressCloseButton(*main);
        }
    };
    watch.SetInterval(100);
    watch.SetEnabled(true);
    return LinkwartMain();
}
