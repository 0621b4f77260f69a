#include "Project1.h"

#include <memory>
#include <string>
#include <vector>

#include "HistoryOpenForm.h"
#include "Unit1.h"
#include "vcl.h"

// Handed to the UI layer, which starts the program with it.
const TProgram Program{&LinkwartMain, "linkwart"};

int LinkwartMain() {
    TApplication& application = TApplication::Instance();
    application.Initialize();
    application.SetTitle("Linkwart");
    application.SetMainForm(std::make_unique<TForm1>());
    // "linkwart FILE.csv" (a file opened from the file manager): the saved
    // Verlauf beside the main window, once the message loop runs.
    if (const std::vector<std::string> arguments = CommandLineArguments(); !arguments.empty())
        application.MainForm()->Queue([path = arguments.front()] { OpenSavedSeries(path); });
    return application.Run();
}
