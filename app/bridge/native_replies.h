// Where a request's replies go: the reply path serialises the payload and
// evaluates the page function in the requester's web view (else the main
// one). Kept apart so that the delegate's header needs nothing else of the
// requests.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class NativeReplies {
public:
    virtual void sendNativeReply(const std::string& fn, const nlohmann::json& payload) = 0;

protected:
    ~NativeReplies() = default;
};

} // namespace tavomac
