// The program's own main (LinkwartMain) started with a saved Verlauf on its
// command line, as the file manager starts it (the file first; the program
// opens the first argument, the trace file after it is left alone): the
// Verlauf's window is written to the trace file with whether anything runs
// in it, then the main window's close button ends the program.
#include <cstdio>
#include <memory>
#include <string>

#include "ContinuousTestForm.h"
#include "Project1.h"
#include "harness.h"
#include "vcl.h"

namespace {

std::FILE* g_trace = stdout;

void Say(const std::string& line) {
    std::fprintf(g_trace, "%s\n", line.c_str());
    std::fflush(g_trace);
}

}  // namespace

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: history_program FILE TRACE\n");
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
                Say(window->Caption());
                Say(window->Reopened() && window->State() == RunState::Stopped ? "nichts gesendet"
                                                                               : "läuft");
                harness::PressCloseButton(*main);
                return;
            }
        // The window should come at once; after 20 s it has not.
        if (++ticks > 200) {
            watch.SetEnabled(false);
            Say("kein Fenster");
            harness::PressCloseButton(*main);
        }
    };
    watch.SetInterval(100);
    watch.SetEnabled(true);
    return LinkwartMain();
}
