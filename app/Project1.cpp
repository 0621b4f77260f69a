#include "Project1.h"

#include <memory>
#include <string>
#include <vector>

#include "ControllerQuery.h"
#include "HistoryOpenForm.h"
#include "KeptTests.h"
#include "Unit1.h"
#include "vcl.h"

// Handed to the UI layer, which starts the program with it.
const TProgram Program{&LinkwartMain, "linkwart"};

int LinkwartMain() {
    TApplication& application = TApplication::Instance();
    application.Initialize();
    application.SetTitle("Linkwart");
    application.SetMainForm(std::make_unique<TForm1>());
    // Once the main window shows: the Dauertests a crash left unfinished.
    application.MainForm()->Queue([] { OfferUnfinishedTests(kControllerPort); });
    // "linkwart FILE.csv" (a file opened from the file manager): the saved
    // Verlauf beside the main window, once the message loop runs.
    if (const std::vector<std::string> arguments = CommandLineArguments(); !arguments.empty())
        application.MainForm()->Queue([path = arguments.front()] { OpenSavedSeries(path); });
    return application.Run();
}
