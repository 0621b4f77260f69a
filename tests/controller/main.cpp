// The tests need the application object: lamps and forms are real controls.
#include <gtest/gtest.h>

#include "harness.h"
#include "test_environment.h"
#include "vcl.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Every Dauertest window keeps its test in the state folder, and the
    // overview its list in the settings: folders of this run's own, not the
    // user's nor those of the tests running beside it (under Wine they would
    // share the prefix's profile, where one test's unfinished Dauertest is
    // offered to another's program).
    const harness::TempDir folders;
    controller_test::SetEnvironment("XDG_STATE_HOME", folders.File("state"));
    controller_test::SetEnvironment("XDG_CONFIG_HOME", folders.File("config"));
    controller_test::SetEnvironment("LOCALAPPDATA", harness::NativePath(folders.File("state")));
    controller_test::SetEnvironment("APPDATA", harness::NativePath(folders.File("config")));
    harness::ToolkitApplication ui(argc, argv);
    TApplication::Instance().Initialize();
    return RUN_ALL_TESTS();
}
