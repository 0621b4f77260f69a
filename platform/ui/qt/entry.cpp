#include "vcl.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    TApplication::Instance().SetIcon(Program.Icon);
    return Program.Main();
}
