// CAP_NET_RAW as ping holds it: permitted by the package, effective only
// around the calls that need it, and gone for good once the sockets exist.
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

// Clears CAP_NET_RAW from the calling thread's permitted, effective and
// inheritable sets; no call can raise it again. Ends the program where that
// fails, rather than go on holding it.
void DropNetRawCapability();

}  // namespace os
