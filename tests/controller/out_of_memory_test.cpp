// A machine short of memory: the address table's buffer cannot be had. The
// run's error box says so in the toolkit's words, on both systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_allocation.h"
#include "fake_os.h"
#include "window_run.h"

namespace controller_test {
namespace {

TEST_F(WindowRun, AFailedAllocationForTheAddressTableShowsOutOfMemory) {
    // The table asks for nearly 4 GiB (the last size one short of wrapping
    // round when rounded up); nothing over 64 MiB can be had. A 32-bit
    // program cannot even ask for that much: the same shortage.
    for (const unsigned claimed : {0xFFFFFFF0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        messages.clear();
        os::fake::Current().table.claimedSize = claimed;
        {
            const os::fake::AllocationLimit limit(64u << 20);
            Run("127.0.0.1");
        }
        EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
    }

    // With memory again, the next run lists the table as ever.
    messages.clear();
    os::fake::Current().table.claimedSize = 0;
    os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
    form().Edit1.SetText("300.1.1.1");  // malformed: the scan only, no checks
    form().Button1.Click();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(form().Label12.Caption(), "127.0.0.1");
}

}  // namespace
}  // namespace controller_test
