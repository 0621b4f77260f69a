// The main window and its overview on the real system, for the test that
// runs it in the tests' own namespaces (tests/check/overview_test.py):
//   overview_program --list FILE --ready FILE --stop FILE
// adds the list file's devices, writes the ready file once their rows are
// shown, prints "Markiert\t<address>" whenever a row is marked, and when
// the stop file appears prints the rows ("Zeile\t" and the cells, tab-
// separated), the event lines ("Ereignis\t…"), how often the window asked
// for attention ("Aufmerksamkeit\t<n>") and sounded ("Ton\t<n>"), and ends.
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "OverviewForm.h"
#include "Unit1.h"
#include "vcl.h"

namespace {

std::string Argument(int argc, char** argv, std::string_view name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return {};
}

bool Exists(const std::string& path) {
    return std::ifstream(path).good();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string listPath = Argument(argc, argv, "--list");
    const std::string readyPath = Argument(argc, argv, "--ready");
    const std::string stopPath = Argument(argc, argv, "--stop");
    if (listPath.empty() || readyPath.empty() || stopPath.empty()) {
        std::fprintf(stderr, "overview_program --list FILE --ready FILE --stop FILE\n");
        return 2;
    }
    std::ostringstream list;
    list << std::ifstream(listPath).rdbuf();

    SetCommandLine(argc, argv);
    TApplication& application = TApplication::Instance();
    application.Initialize();
    application.SetTitle("Linkwart");
    application.SetMainForm(std::make_unique<TForm1>());
    auto& main = static_cast<TForm1&>(*application.MainForm());
    TTimer watcher;
    std::set<std::string> marked;
    int exitCode = 1;
    main.Queue([&] {
        TOverviewForm& window = main.OpenOverview();
        window.AddLines(list.str());
        std::ofstream(readyPath) << window.DeviceList.Rows().size() << "\n";
        watcher.OnTimer = [&] {
            for (const WatchedDevice& device : window.Devices())
                if (window.Alarmed(device.address) && marked.insert(device.address).second) {
                    std::printf("Markiert\t%s\n", device.address.c_str());
                    std::fflush(stdout);
                }
            if (!Exists(stopPath)) return;
            watcher.SetEnabled(false);
            for (const auto& row : window.DeviceList.Rows()) {
                std::string line = "Zeile";
                for (const auto& cell : row) line += "\t" + cell;
                std::printf("%s\n", line.c_str());
            }
            std::istringstream events(window.EventText());
            for (std::string event; std::getline(events, event);) {
                if (!event.empty() && event.back() == '\r') event.pop_back();
                if (!event.empty()) std::printf("Ereignis\t%s\n", event.c_str());
            }
            std::printf("Aufmerksamkeit\t%d\nTon\t%d\n", window.AttentionRequests(),
                        TApplication::Instance().Beeps());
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
