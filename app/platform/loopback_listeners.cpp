#include "app/platform/loopback_listeners.h"

#include <arpa/inet.h>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavomac::platform {

namespace {

constexpr const char* ListenState = "0A"; // TCP_LISTEN in /proc/net/tcp

// An address word as /proc/net/tcp prints it: the 32 bits in memory order,
// read as a host integer, in upper-case hexadecimal.
std::string procWord(std::uint32_t networkOrder) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", networkOrder);
    return text;
}

// The local addresses whose listeners receive connections to 127.0.0.1.
std::set<std::string> loopbackAddresses() {
    const std::string loopback = procWord(htonl(INADDR_LOOPBACK));
    const std::string any = procWord(htonl(INADDR_ANY));
    const std::string mapped = procWord(htonl(0x0000FFFFu));
    return {
        loopback,                                  // tcp: 127.0.0.1
        any,                                       // tcp: 0.0.0.0
        any + any + mapped + loopback,             // tcp6: ::ffff:127.0.0.1
        any + any + any + any,                     // tcp6: ::
    };
}

// Inodes of the listening sockets on `port` at one of `addresses`.
std::vector<std::string> listeningInodes(int port, const std::set<std::string>& addresses) {
    char portText[5];
    std::snprintf(portText, sizeof portText, "%04X", static_cast<unsigned>(port));
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            if (state != ListenState) continue;
            const auto colon = local.find(':');
            if (colon == std::string::npos || local.substr(colon + 1) != portText) continue;
            if (addresses.count(local.substr(0, colon)) == 0) continue;
            inodes.push_back(inode);
        }
    }
    return inodes;
}

// The inodes of the sockets that `pid` holds open; nothing readable gives
// an empty set.
std::set<std::string> socketInodesOf(int pid) {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return inodes;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[64];
        const auto link = folder + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string text(target, static_cast<std::size_t>(n));
        constexpr std::string_view Prefix = "socket:[";
        if (text.size() > Prefix.size() + 1 && text.compare(0, Prefix.size(), Prefix) == 0 && text.back() == ']')
            inodes.insert(text.substr(Prefix.size(), text.size() - Prefix.size() - 1));
    }
    ::closedir(dir);
    return inodes;
}

} // namespace

bool ProcLoopbackListeners::isPortFree(int port) {
    // Only a listener stands in the way: connections of an earlier server
    // that are still closing do not stop a new one (which binds with
    // SO_REUSEADDR), though they would fail a test bind of our own.
    return listeningInodes(port, loopbackAddresses()).empty();
}

LoopbackListener ProcLoopbackListeners::listenerOf(int port, int pid) {
    const auto listeners = listeningInodes(port, loopbackAddresses());
    if (listeners.empty()) return LoopbackListener::None;
    const auto owned = socketInodesOf(pid);
    for (const auto& inode : listeners)
        if (owned.count(inode) == 0) return LoopbackListener::Foreign;
    return LoopbackListener::OwnedByProcess;
}

} // namespace tavomac::platform
