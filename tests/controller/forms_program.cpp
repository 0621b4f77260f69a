// A program with a main window and a further one, for the test that the
// main window's closing ends it (forms_test.cpp). What closes the main
// window is the first argument: "main" (a call the main window queued),
// "further" (a call the further window queued), "button" (its close
// button), or "further-first" (the further window closes first, the main
// window goes on and then closes). Each step is written, as it happens, to the file the second
// argument names (the toolkit's own notices go to the output).
#include <cstdio>
#include <memory>
#include <string>

#include "harness.h"
#include "vcl.h"

namespace {

std::FILE* g_trace = stdout;

void Say(const std::string& line) {
    std::fprintf(g_trace, "%s\n", line.c_str());
    std::fflush(g_trace);
}

class NamedForm : public TForm {
  public:
    NamedForm(const std::string& caption, TBorderStyle borderStyle)
        : TForm("Form", caption, 240, 160, borderStyle), caption_(caption) {
        OnClose = [this] { Say("OnClose " + caption_); };
    }
    ~NamedForm() override { Say("zerstört: " + caption_); }

  private:
    std::string caption_;
};

}  // namespace

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    const std::string closer = argc > 1 ? argv[1] : "main";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile(
        argc > 2 ? std::fopen(argv[2], "wb") : nullptr, &std::fclose);
    if (argc > 2 && !traceFile) {
        std::perror(argv[2]);
        return 2;
    }
    if (traceFile) g_trace = traceFile.get();
    TApplication& application = TApplication::Instance();
    application.Initialize();
    application.SetTitle("Linkwart");
    application.SetMainForm(std::make_unique<NamedForm>("Hauptfenster", TBorderStyle::bsSingle));
    TForm& main = *application.MainForm();
    // Once the loop runs: the further window opens, then the main window is
    // closed.
    main.Queue([&application, &main, closer] {
        TForm& further = application.ShowForm(
            std::make_unique<NamedForm>("Zweites Fenster", TBorderStyle::bsSizeable));
        Say("Zweites Fenster offen");
        if (closer == "further") {
            further.Queue([&main] { main.Close(); });
        } else if (closer == "further-first") {
            further.Close();
            main.Queue([&application, &main] {
                Say("Hauptfenster läuft, weitere Fenster: " +
                    std::to_string(application.Forms().size()));
                main.Close();
            });
        } else if (closer == "button") {
            main.Queue([&main] { harness::PressCloseButton(main); });
        } else {
            main.Queue([&main] { main.Close(); });
        }
    });
    const int exitCode = application.Run();
    Say("Run: " + std::to_string(exitCode));
    return exitCode;
}
