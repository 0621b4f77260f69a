// The tests need the application object: lamps and forms are real controls.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"
#include "vcl.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
    // Every Dauertest window keeps its test in the state folder: one of the
    // tests' own, not the user's. (Wine's prefix is the tests' own already.)
    char state[] = "/tmp/linkwart-state.XXXXXX";
    if (::mkdtemp(state) != nullptr) ::setenv("XDG_STATE_HOME", state, 1);
#endif
    harness::ToolkitApplication ui(argc, argv);
    TApplication::Instance().Initialize();
    return RUN_ALL_TESTS();
}
