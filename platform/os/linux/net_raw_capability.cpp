// Raising, lowering and dropping CAP_NET_RAW with libcap. Capabilities belong
// to each thread: the program raises and drops it while it has only one.
#include "net_raw_capability.h"

#include <sys/capability.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

// A program that cannot give a privilege up must not go on holding it, as
// ping stops too. Clearing a capability is always allowed, so this is no
// case a user meets.
[[noreturn]] void StopHoldingNetRaw() {
    std::fprintf(stderr, "%s: CAP_NET_RAW could not be given up\n", program_invocation_short_name);
    std::abort();
}

// Sets CAP_NET_RAW in the given sets of this thread to on or off.
bool SetNetRaw(CapabilityState& state, std::initializer_list<cap_flag_t> sets,
               cap_flag_value_t value) {
    const cap_value_t netRaw[] = {CAP_NET_RAW};
    for (const cap_flag_t set : sets)
        if (::cap_set_flag(state.get(), set, 1, netRaw, value) != 0) return false;
    return ::cap_set_proc(state.get()) == 0;
}

void LowerNetRawCapability() {
    CapabilityState state(::cap_get_proc());
    if (!state) StopHoldingNetRaw();
    if (!Has(state, CAP_EFFECTIVE)) return;  // the usual case: not raised
    if (!SetNetRaw(state, {CAP_EFFECTIVE}, CAP_CLEAR)) StopHoldingNetRaw();
}

}  // namespace

RaisedNetRawCapability::RaisedNetRawCapability() {
    CapabilityState state(::cap_get_proc());
    // Not permitted (no capability on the file, not root): nothing to raise;
    // the socket call then fails with EPERM.
    if (!state || !Has(state, CAP_PERMITTED)) return;
    // A failed raise leaves the set as it was; the call then fails likewise.
    raised_ = SetNetRaw(state, {CAP_EFFECTIVE}, CAP_SET);
}

RaisedNetRawCapability::~RaisedNetRawCapability() {
    if (raised_) LowerNetRawCapability();
}

void DropNetRawCapability() {
    CapabilityState state(::cap_get_proc());
    if (!state || !SetNetRaw(state, {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}, CAP_CLEAR))
        StopHoldingNetRaw();
}

}  // namespace os
