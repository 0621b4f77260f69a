#include "prepare_echo.h"
#include "vcl.h"

int main(int argc, char** argv) {
    // Before the toolkit exists: it loads plugins that the user's environment
    // names, and none of them may find the echo's capability. The raw socket
    // kept here serves every echo, the single run's and the continuous
    // tests', however many run at once.
    os::PrepareEchoSockets();
    SetCommandLine(argc, argv);
    TApplication::Instance().SetIcon(Program.Icon);
    return Program.Main();
}
