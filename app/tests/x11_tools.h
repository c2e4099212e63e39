// The X display as a user and a window manager see it, through the command
// line tools of a desktop (x11-utils, xdotool): window states announced by
// the window manager, the stacking order, transient parents, and keys typed
// into the focused window. For the desktop tests that run under openbox.
#pragma once

#include "app/tests/test_support.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tavomac::testing {

// The X identifiers (decimal) of the visible windows whose title matches the
// regular expression `pattern`.
inline std::vector<std::string> visibleWindowsNamed(const std::string& pattern) {
    auto run = runProgram("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", pattern});
    std::vector<std::string> ids;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

// The X identifiers (decimal) of the visible windows whose title is exactly `title`.
inline std::vector<std::string> windowsTitled(const std::string& title) {
    std::string pattern = "^";
    for (char c : title) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    return visibleWindowsNamed(pattern);
}

// Every visible window, whatever its title.
inline std::vector<std::string> visibleWindows() {
    return visibleWindowsNamed("");
}

// The first visible window titled `title`, or "" when there is none.
inline std::string windowTitled(const std::string& title) {
    auto ids = windowsTitled(title);
    return ids.empty() ? std::string() : ids.front();
}

// One property of a window as xprop prints it ("" when it cannot be read).
inline std::string windowProperty(const std::string& windowId, const std::string& property) {
    if (windowId.empty()) return {};
    auto run = runProgram("/usr/bin/xprop", {"-id", windowId, property});
    return run.status == 0 ? run.out : std::string();
}

// The window manager's state atoms of a window (_NET_WM_STATE), as one text:
// "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_FULLSCREEN"...
inline std::string windowState(const std::string& windowId) {
    return windowProperty(windowId, "_NET_WM_STATE");
}

inline bool hasWindowState(const std::string& windowId, const std::string& atom) {
    const std::string state = windowState(windowId);
    const auto at = state.find(atom);
    // The atom whole, not a longer one that starts with it.
    return at != std::string::npos && (at + atom.size() == state.size() || state[at + atom.size()] == ',' ||
                                       state[at + atom.size()] == '\n');
}

// The managed windows from bottom to top, as hexadecimal identifiers in
// xprop's spelling ("0x1a00003").
inline std::vector<std::string> stackingOrder() {
    auto run = runProgram("/usr/bin/xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<std::string> ids;
    const auto hash = run.out.find('#');
    if (hash == std::string::npos) return ids;
    std::istringstream list(run.out.substr(hash + 1));
    for (std::string id; std::getline(list, id, ',');) {
        id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
        id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
        if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

// A decimal window identifier in xprop's hexadecimal spelling.
inline std::string hexWindowId(const std::string& decimalId) {
    std::ostringstream out;
    out << "0x" << std::hex << std::stoul(decimalId);
    return out.str();
}

// The position of a window in the stacking order (0 at the bottom), or -1.
inline int stackingIndex(const std::string& decimalId) {
    if (decimalId.empty()) return -1;
    const auto order = stackingOrder();
    const auto found = std::find(order.begin(), order.end(), hexWindowId(decimalId));
    return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

// The window a dialog is transient for, in xprop's spelling, or "".
inline std::string transientParent(const std::string& windowId) {
    const std::string text = windowProperty(windowId, "WM_TRANSIENT_FOR");
    const auto at = text.find("window id # ");
    if (at == std::string::npos) return {};
    std::string id = text.substr(at + 12);
    id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
    return id;
}

// A window of the window manager's that is transient for `parentId` (a
// dialog of it), or "". Only managed windows are asked, not the manager's
// own frame pieces, so one look stays short on a busy machine.
inline std::string dialogOf(const std::string& parentId) {
    if (parentId.empty()) return {};
    const std::string parent = hexWindowId(parentId);
    for (const auto& id : stackingOrder())
        if (transientParent(id) == parent) return std::to_string(std::stoul(id, nullptr, 16));
    return {};
}

// The window that has the keyboard focus as the window manager says
// (_NET_ACTIVE_WINDOW), decimal, or "".
inline std::string activeWindow() {
    auto run = runProgram("/usr/bin/xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    const auto at = run.out.find("window id # ");
    if (at == std::string::npos) return {};
    try {
        const unsigned long id = std::stoul(run.out.substr(at + 12), nullptr, 16);
        return id == 0 ? std::string() : std::to_string(id);
    } catch (...) {
        return {};
    }
}

// The screen as a failure message shows it: the managed windows from bottom
// to top with their titles, and the one that has the focus.
inline std::string describeWindows() {
    std::string out = "managed windows, bottom to top:";
    for (const auto& id : stackingOrder()) {
        std::string name = windowProperty(id, "_NET_WM_NAME");
        const auto eq = name.find(" = ");
        name = eq == std::string::npos ? std::string() : name.substr(eq + 3);
        name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
        if (name.empty() || name == "\"\"") name = "(no title)";
        out += "\n  " + id + " " + name;
        if (const std::string parent = transientParent(id); !parent.empty()) out += " (transient for " + parent + ")";
    }
    const std::string active = activeWindow();
    out += "\nactive window: " + (active.empty() ? std::string("none") : hexWindowId(active)) + "\n";
    return out;
}

// Keys and text typed as the user would, into the window that has the
// keyboard focus ("ctrl+a", "Return", "Escape").
inline bool typeKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return runProgram("/usr/bin/xdotool", arguments).status == 0;
}

inline bool typeText(const std::string& text) {
    return runProgram("/usr/bin/xdotool", {"type", "--delay", "20", "--", text}).status == 0;
}

// Gives the keyboard focus to a window (through the window manager).
inline bool focusWindow(const std::string& windowId) {
    return runProgram("/usr/bin/xdotool", {"windowactivate", "--sync", windowId}).status == 0;
}

} // namespace tavomac::testing
