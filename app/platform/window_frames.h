// How a window's frame is saved under an autosave name in the settings store,
// the same for every implementation of windows: the key
// "NSWindow Frame <name>" holding "x y width height".
#pragma once

#include "app/platform/window.h"

#include <optional>
#include <sstream>
#include <string>

namespace tavomac::platform {

inline std::string savedFrameKey(const std::string& name) { return "NSWindow Frame " + name; }

inline std::string savedFrameText(const Frame& f) {
    std::ostringstream out;
    out << f.x << ' ' << f.y << ' ' << f.width << ' ' << f.height;
    return out.str();
}

inline std::optional<Frame> parseSavedFrame(const std::string& text) {
    std::istringstream in(text);
    Frame f;
    if (!(in >> f.x >> f.y >> f.width >> f.height)) return std::nullopt;
    return f;
}

} // namespace tavomac::platform
