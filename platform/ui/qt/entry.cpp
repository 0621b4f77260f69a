#include "prepare_echo.h"
#include "vcl.h"

int main(int argc, char** argv) {
    // Before the toolkit exists: it loads plugins that the user's environment
    // names, and none of them may find the echo's capability. One echo runs
    // at a time.
    os::PrepareEchoSockets(1);
    SetCommandLine(argc, argv);
    TApplication::Instance().SetIcon(Program.Icon);
    return Program.Main();
}
