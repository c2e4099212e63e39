// One request of the page as a handler sees it: its body read through the
// shared lenient readers, the web view that sent it, its identifier (read
// once) and the way back to the page.
#pragma once

#include "app/bridge/native_replies.h"
#include "app/bridge/request_fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

namespace platform {
class WebView;
}

// The text "requestId" of a request body, or nothing when it is missing or
// not a text. The one reading of the identifier.
inline std::optional<std::string> requestIdOf(const nlohmann::json& body) {
    return stringMember(body, "requestId");
}

class Request {
public:
    Request(const nlohmann::json& body, std::shared_ptr<platform::WebView> sender, NativeReplies* replies = nullptr)
        : body_(body), sender_(std::move(sender)), id_(requestIdOf(body)), replies_(replies) {}

    const nlohmann::json& body() const { return body_; }
    const std::shared_ptr<platform::WebView>& sender() const { return sender_; }

    // The text "requestId"; nothing when it is missing or not a text.
    const std::optional<std::string>& id() const { return id_; }
    // The identifier, or the empty text when there is none.
    std::string idOrEmpty() const { return id_.value_or(std::string()); }

    // Field readers: a field of the wrong type counts as absent.
    std::optional<std::string> string(const char* key) const { return stringMember(body_, key); }
    std::string stringOr(const char* key, const std::string& fallback = {}) const {
        return stringMemberOr(body_, key, fallback);
    }
    std::optional<std::int64_t> integer(const char* key) const { return integerMember(body_, key); }
    // The integer (as integer() reads it) held within [low, high]; `fallback`
    // when there is none.
    std::int64_t integerIn(const char* key, std::int64_t fallback, std::int64_t low, std::int64_t high) const {
        const auto value = integerMember(body_, key);
        if (!value) return fallback;
        return *value < low ? low : (*value > high ? high : *value);
    }
    std::optional<bool> boolean(const char* key) const { return booleanMember(body_, key); }
    bool booleanOr(const char* key, bool fallback) const { return booleanMember(body_, key).value_or(fallback); }
    std::optional<double> real(const char* key) const { return realMember(body_, key); }
    // The member itself, whatever its type; nullptr when it is missing.
    const nlohmann::json* member(const char* key) const { return memberOf(body_, key); }

    // Sends `payload` to the page function `fn` through the reply path;
    // nothing when the request has no way back.
    void reply(const std::string& fn, const nlohmann::json& payload) const {
        if (replies_ != nullptr) replies_->sendNativeReply(fn, payload);
    }

private:
    nlohmann::json body_;
    std::shared_ptr<platform::WebView> sender_;
    std::optional<std::string> id_;
    NativeReplies* replies_;
};

} // namespace tavomac
