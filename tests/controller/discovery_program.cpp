// The main window and its "Geräte suchen" window on the real system, for the
// test that runs it in the tests' own namespaces (discovery_test.py): once
// the search has ended, it prints the window's rows, one per line with the
// cells tab-separated, then the status line, and ends.
#include <cstdio>
#include <memory>
#include <string>

#include "DiscoveryForm.h"
#include "Unit1.h"
#include "vcl.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    TApplication& application = TApplication::Instance();
    application.Initialize();
    application.SetTitle("Linkwart");
    application.SetMainForm(std::make_unique<TForm1>());
    auto& main = static_cast<TForm1&>(*application.MainForm());
    TTimer watcher;
    int exitCode = 1;
    main.Queue([&] {
        TDiscoveryForm& window = main.OpenDiscovery();
        watcher.OnTimer = [&] {
            if (window.Searching() || !window.LastResult()) return;
            watcher.SetEnabled(false);
            for (const auto& row : window.ResultList.Rows()) {
                std::string line;
                for (const auto& cell : row) line += (line.empty() ? "" : "\t") + cell;
                std::printf("%s\n", line.c_str());
            }
            std::printf("Status: %s\n", window.StatusLabel.Caption().c_str());
            std::fflush(stdout);
            exitCode = 0;
            main.Close();
        };
        watcher.SetInterval(50);
        watcher.SetEnabled(true);
    });
    const int runResult = application.Run();
    return exitCode != 0 ? exitCode : runResult;
}
