// Raising and lowering CAP_NET_RAW with libcap. Capabilities belong to each
// thread: only the thread that opens the socket ever holds it effective.
#include "net_raw_capability.h"

#include <sys/capability.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace os {

namespace {

struct CapabilityStateFree {
    void operator()(cap_t state) const { ::cap_free(state); }
};
using CapabilityState = std::unique_ptr<std::remove_pointer_t<cap_t>, CapabilityStateFree>;

bool Has(const CapabilityState& state, cap_flag_t set) {
    cap_flag_value_t value = CAP_CLEAR;
    return ::cap_get_flag(state.get(), CAP_NET_RAW, set, &value) == 0 && value == CAP_SET;
}

// Sets CAP_NET_RAW's effective bit in this thread to on or off.
bool SetEffective(CapabilityState& state, cap_flag_value_t value) {
    const cap_value_t netRaw[] = {CAP_NET_RAW};
    return ::cap_set_flag(state.get(), CAP_EFFECTIVE, 1, netRaw, value) == 0 &&
           ::cap_set_proc(state.get()) == 0;
}

// A program that cannot give a privilege up must not go on holding it, as
// ping stops too. Lowering an effective bit is always allowed, so this is
// no case a user meets.
[[noreturn]] void StopHoldingNetRaw() {
    std::fputs("linkwart: CAP_NET_RAW could not be lowered\n", stderr);
    std::abort();
}

// A package before this one gave the program the capability effective
// (cap_net_raw+ep), so an upgraded install starts with it raised. Lower it
// before main, while this is still the only thread: every thread made later
// starts from this thread's sets.
const struct LowerAtStart {
    LowerAtStart() { LowerNetRawCapability(); }
} g_lowerAtStart;

}  // namespace

RaisedNetRawCapability::RaisedNetRawCapability() {
    CapabilityState state(::cap_get_proc());
    // Not permitted (no capability on the file, not root): nothing to raise;
    // the socket call then fails with EPERM.
    if (!state || !Has(state, CAP_PERMITTED)) return;
    // A failed raise leaves the set as it was; the call then fails likewise.
    raised_ = SetEffective(state, CAP_SET);
}

RaisedNetRawCapability::~RaisedNetRawCapability() {
    if (raised_) LowerNetRawCapability();
}

void LowerNetRawCapability() {
    CapabilityState state(::cap_get_proc());
    if (!state) StopHoldingNetRaw();
    if (!Has(state, CAP_EFFECTIVE)) return;  // the usual case: not raised
    if (!SetEffective(state, CAP_CLEAR)) StopHoldingNetRaw();
}

}  // namespace os
