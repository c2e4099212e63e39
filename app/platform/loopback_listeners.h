// Who listens on a port of the loopback address. The local server's port is
// predictable, so another local program can take it first; before the
// application hands the session token to whatever answers there, it makes
// sure that the listener is its own child.
#pragma once

namespace tavomac::platform {

enum class LoopbackListener {
    None,           // nothing accepts connections to 127.0.0.1:<port> yet
    OwnedByProcess, // every such listener is a socket of the given process
    Foreign,        // at least one belongs to someone else (or cannot be told)
};

class LoopbackListeners {
public:
    virtual ~LoopbackListeners() = default;
    // Whether nothing listens for connections to 127.0.0.1:<port>.
    virtual bool isPortFree(int port) = 0;
    // Who accepts connections to 127.0.0.1:<port>: listeners on 127.0.0.1,
    // on the IPv4 wildcard, on ::ffff:127.0.0.1 and on the IPv6 wildcard.
    virtual LoopbackListener listenerOf(int port, int pid) = 0;
};

// Linux: the listening entries of /proc/net/tcp and /proc/net/tcp6, whose
// socket inodes are compared with the socket links of /proc/<pid>/fd.
class ProcLoopbackListeners final : public LoopbackListeners {
public:
    bool isPortFree(int port) override;
    LoopbackListener listenerOf(int port, int pid) override;
};

} // namespace tavomac::platform
