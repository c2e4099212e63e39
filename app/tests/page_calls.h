// The arguments of the page-function calls that a headless web view has
// evaluated, read back as JSON.
#pragma once

#include "app/bridge/page_call.h"
#include "app/platform/headless_web_view.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac::testing {

// Every argument passed to `fn`, in order.
inline std::vector<nlohmann::json> pageCalls(const platform::HeadlessWebView& view, const std::string& fn) {
    const std::string head = "window." + fn + " && window." + fn + "(";
    const std::string tail = ");";
    std::vector<nlohmann::json> calls;
    for (const auto& script : view.evaluatedScripts()) {
        if (script.rfind(head, 0) != 0 || script.size() < head.size() + tail.size()) continue;
        calls.push_back(nlohmann::json::parse(script.substr(head.size(), script.size() - head.size() - tail.size())));
    }
    return calls;
}

} // namespace tavomac::testing
