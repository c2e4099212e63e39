// The one form of every call of a page function by the application:
//   window.<fn> && window.<fn>(<argument>);
// so that a function missing from the page makes the call a no-op.
#pragma once

#include <string>

namespace tavomac {

inline std::string pageFunctionCallScript(const std::string& fn, const std::string& argument) {
    return "window." + fn + " && window." + fn + "(" + argument + ");";
}

// The page global that carries the approved engines.
inline constexpr const char* ApprovedEnginesGlobal = "window.__TAVO_NATIVE_APPROVED_ENGINES__";

// The script-message handler name of every web view.
inline constexpr const char* NativeWindowHandlerName = "nativeWindow";

} // namespace tavomac
