// The bridge's action table: every action name the page may send, in the
// order in which the dispatcher compares them, and how each calls its
// operation (at once or later on the main queue, with or without the sender
// web view).
#pragma once

#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;
namespace platform {
class WebView;
}

struct ActionRow {
    const char* action;
    const char* alias; // the one row with two names has its second here, else nullptr
    void (*run)(AppDelegate& self, const nlohmann::json& body, const std::shared_ptr<platform::WebView>& sender);
    // Whether the row's operation is wired (an unwired row does nothing).
    bool (*isWired)(const AppDelegate& self);
    // The page function that answers the requester; nullptr when the
    // operation never answers it (no request target is kept for it).
    const char* replyFunction;

    bool matches(const std::string& name) const {
        return name == action || (alias != nullptr && name == alias);
    }
};

std::span<const ActionRow> actionTable();

// The two engine actions that the store channel refuses, with the page
// function and the French text of each refusal.
struct StoreRestriction {
    const char* action;
    const char* replyFunction;
    const char* error;
};
std::span<const StoreRestriction> storeRestrictedActions();

// The value of the distribution channel that refuses them.
inline constexpr const char* StoreDistributionChannel = "app-store";

} // namespace tavomac
