// What the Dauertest window tests share: a fixture with the simulator on loopback as the
// controller, where what a test leaves open is closed and gone before the next.
#pragma once

#include <cstdint>
#include <memory>

#include "ContinuousTestForm.h"
#include "device.h"
#include "fake_os.h"
#include "harness.h"
#include "window_cycles.h"
#include "window_run.h"

namespace controller_test {

class ContinuousRun : public WindowRun {
  protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped()) return;
        os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
        device_ = std::make_unique<Device>();
    }
    void TearDown() override {
        for (TForm* open : TApplication::Instance().Forms()) open->Close();
        harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
        harness::PumpMessagesFor(100);  // closed windows are destroyed from the loop
        device_.reset();
        WindowRun::TearDown();
    }

    bool WaitForCycles(const TContinuousTestForm& window, std::uint64_t cycles,
                       int limitMs = 10000) {
        return harness::PumpMessagesUntil([&] { return CyclesOf(window) >= cycles; }, limitMs);
    }

    Device& device() { return *device_; }

  private:
    std::unique_ptr<Device> device_;
};

}  // namespace controller_test
