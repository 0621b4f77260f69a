// CAP_NET_RAW as ping holds it: permitted by the package, effective only
// around the one call that needs it.
#pragma once

namespace os {

// Raises CAP_NET_RAW into the calling thread's effective set while it lives,
// where the capability is permitted, and lowers it again when it goes,
// whether the privileged call succeeded or failed. Where it is not permitted
// nothing is raised and the call fails as it would without this.
class RaisedNetRawCapability {
  public:
    RaisedNetRawCapability();
    ~RaisedNetRawCapability();
    RaisedNetRawCapability(const RaisedNetRawCapability&) = delete;
    RaisedNetRawCapability& operator=(const RaisedNetRawCapability&) = delete;

  private:
    bool raised_ = false;
};

// Takes CAP_NET_RAW out of the calling thread's effective set and leaves it
// permitted. Runs once before main, too (see the source).
void LowerNetRawCapability();

}  // namespace os
